#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The rooms' includes: each room includes its own headers and those of the
# rooms below it, and no front end another front end's.
#   layout_test.sh SOURCE_DIR
set -u
src=$1
fail=0

# room: the rooms whose headers it may include besides its own.
declare -A below=(
  [engine]=""
  [text]=""
  [run]="engine text"
  [views]="engine text"
  [cli]="engine text run views"
  [lsp]="engine text views"
  [ui]="engine text run"
)

for room in "${!below[@]}"; do
  allowed="$room ${below[$room]}"
  while IFS= read -r hit; do
    file=${hit%%:*}
    header=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"${hit#*:}")
    case $header in
      */*) ;;
      *) continue ;;  # a header beside the file, or a generated one
    esac
    top=${header%%/*}
    ok=0
    for a in $allowed; do [[ $top == "$a" ]] && ok=1; done
    if ((!ok)); then
      echo "$file includes $header: $room may include only: $allowed" >&2
      fail=1
    fi
  done < <(cd "$src" && grep -rn --include='*.h' --include='*.cc' \
             --include='*.cpp' '^#include "' "$room" | sed -E 's/:[0-9]+:/:/')
done
exit $fail
