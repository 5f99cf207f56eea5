#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Makes the .config of x86_64_defconfig for a Linux tree, without writing
# in the tree: a copy made of links to its files, in FOLDER (made once),
# where `make` writes. Prints the .config's path.
#   linux_defconfig.sh TREE FOLDER
set -euo pipefail
tree=$(cd "$1" && pwd)
folder=$(realpath -m "$2")
copy=$folder/linux
if [ ! -f "$copy/.config" ]; then
  mkdir -p "$folder"
  [ -d "$copy" ] || cp -as "$tree" "$copy"
  make -C "$copy" x86_64_defconfig >/dev/null
fi
echo "$copy/.config"
