#!/bin/bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The rooms' includes: each room includes its own headers and those of the
# rooms below it, and no front end another front end's; outside the engine
# only the engine's public headers are included (the rest are its inside,
# reached through these).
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

# The engine's public face, as the README's "Inside" names it.
public=" branch_reason.h byte_source.h c_findings.h condition_eval.h configuration.h
  compile_commands.h configured_activity.h context.h diagnostics.h events.h
  finding_kinds.h identity.h listing_sink.h listing_writer.h run.h settings.h
  simd.h structure.h "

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
    elif [[ $top == engine && $room != engine &&
            $public != *" ${header#engine/}"[[:space:]]* ]]; then
      echo "$file includes $header, which is inside the engine" >&2
      fail=1
    fi
  done < <(cd "$src" && grep -rn --include='*.h' --include='*.cc' \
             --include='*.cpp' '^#include "' "$room" | sed -E 's/:[0-9]+:/:/')
done
exit $fail
