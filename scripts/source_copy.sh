# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Sourced by the packaging scripts.

# Copies the source tree SRC into the folder DEST. In a git work tree the
# copy is `git archive` of the commit checked out, so that a package holds
# exactly what a commit holds: uncommitted changes and untracked files are
# left out, and said so loudly. Without git, the tree less its build folders.
copy_source_tree() {
  local src=$1 dest=$2
  mkdir -p "$dest"
  if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    if [ -n "$(git -C "$src" status --porcelain --untracked-files=normal)" ]; then
      echo "WARNING: the work tree has uncommitted changes or untracked files;" \
        "the package is built from commit $(git -C "$src" rev-parse --short HEAD)" \
        "without them" >&2
    fi
    git -C "$src" archive --format=tar HEAD | tar -xf - -C "$dest"
  else
    tar -C "$src" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$dest"
  fi
}
