#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Peak memory of nestmark-cli -j 1 on hostile sources, against the goals
# where there is one: the memory the engine holds must follow the input,
# never the listing. Then the views (--json, --html) at -j 1 and -j 8, with
# the goal for each where there is one.
#   bench/hostile_memory.sh [CLI [OTHER_CLI]]
# With OTHER_CLI, its peak is shown beside for comparison. Exits 1 when a
# goal is missed.
set -euo pipefail
cli=${1:-build/cli/nestmark-cli}
other=${2:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

gen() {  # NAME: writes the source NAME into $dir (yes ends by SIGPIPE)
  local -
  set +o pipefail
  case $1 in
    elif-open) { printf '#if A\n{\n'; yes '#elif B
{' | head -n 10000; } ;;
    elif-open-close) yes '#elif B
{
}' | head -n 3000000 ;;
    elif-else-in-function) { printf 'void f(){\n#if A\n'; yes '#elif B
} else {' | head -n 12500000; printf '#endif\n}\n'; } ;;
    nul-2g) head -c 2000000000 /dev/zero ;;
    line-100m) { printf '{'; head -c 100000000 /dev/zero | tr '\0' x; printf '}'; } ;;
    nested-5000) { yes '{' | head -n 5000; yes '}' | head -n 5000; } ;;
    conditionals-100k) { printf '{\n'; yes '#if X' | head -n 100000;
                         yes '#endif' | head -n 100000; printf '}\n'; } ;;
    siblings-1m) yes '{}' | head -n 1000000 | tr -d '\n' ;;
    blocks-3m) yes '{}' | head -n 3000000 ;;
    nested-1m-one-line) { yes '{' | head -n 1000000; yes '}' | head -n 1000000; } |
                        tr -d '\n' ;;
    lines-40m) yes x | head -n 40000000 ;;
    nested-10k) { yes '{' | head -n 10000; yes '}' | head -n 10000; } ;;
  esac >"$dir/$1.c"
}

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

status=0
printf '| source | goal MB | peak MB |%s\n' "${other:+ other MB |}"
printf '| --- | ---: | ---: |%s\n' "${other:+ ---: |}"
for entry in elif-open:32 elif-open-close:64 elif-else-in-function:32 nul-2g:16 line-100m: \
  nested-5000: conditionals-100k: siblings-1m:; do
  name=${entry%%:*} goal=${entry#*:}
  gen "$name"
  kb=$(peak "$cli" -j 1 -o /dev/null "$dir/$name.c")
  mb=$(awk -v k="$kb" 'BEGIN {printf "%.1f", k / 1024}')
  row="| $name | ${goal:--} | $mb |"
  if [ -n "$other" ]; then
    okb=$(peak "$other" -j 1 -o /dev/null "$dir/$name.c" || true)
    row="$row $(awk -v k="$okb" 'BEGIN {printf "%.1f", k / 1024}') |"
  fi
  echo "$row"
  if [ -n "$goal" ] && [ "$kb" -gt $((goal * 1024)) ]; then status=1; fi
  rm -f "$dir/$name.c"
done

# The views of one source, NAME:VIEW:GOAL_J1:GOAL_J8 (MB; empty: none).
echo
printf '| source | view | goal MB -j 1 | peak MB -j 1 | goal MB -j 8 | peak MB -j 8 |%s\n' \
  "${other:+ other MB -j 1 |}"
printf '| --- | --- | ---: | ---: | ---: | ---: |%s\n' "${other:+ ---: |}"
for entry in blocks-3m:json:64:128 nested-1m-one-line:json:64:128 lines-40m:json:64:128 \
  nested-10k:html:64:128 line-100m:json:: line-100m:html::; do
  IFS=: read -r name view g1 g8 <<<"$entry"
  [ -f "$dir/$name.c" ] || { rm -f "$dir"/*.c; gen "$name"; }
  if [ "$view" = json ]; then flag=--json=/dev/null; else flag=--html=$dir/view; fi
  row="| $name | --$view |"
  for jobs in 1 8; do
    rm -rf "$dir/view"
    kb=$(peak "$cli" -j "$jobs" "$flag" "$dir/$name.c")
    goal=$g1
    [ "$jobs" = 8 ] && goal=$g8
    row="$row ${goal:--} | $(awk -v k="$kb" 'BEGIN {printf "%.1f", k / 1024}') |"
    if [ -n "$goal" ] && [ "$kb" -gt $((goal * 1024)) ]; then status=1; fi
  done
  if [ -n "$other" ]; then
    rm -rf "$dir/view"
    okb=$(peak "$other" -j 1 "$flag" "$dir/$name.c" || true)
    row="$row $(awk -v k="$okb" 'BEGIN {printf "%.1f", k / 1024}') |"
  fi
  echo "$row"
done
exit $status
