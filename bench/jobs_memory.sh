#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Peak memory of nestmark-cli at -j 1, -j 4 and one job per processor where
# the listings dwarf their sources, against the goal: at any -j, a fixed
# budget plus a small amount per worker, whatever the listing size. Every
# task slot (two a job, and two) keeps one 256 KB buffer; the blocks of
# growing listings held besides take at most 24 MB together, the one being
# written 4 MB more; each worker keeps scratch of about 0.5 MB. Measured on
# 15 cores: 31 MB at -j 4, 43 MB at -j 15; the goal: 40 MB + 1 MB a job.
#   bench/jobs_memory.sh [CLI [OTHER_CLI]]
# With OTHER_CLI, its peaks are shown beside for comparison. Exits 1 when a
# goal is missed.
set -euo pipefail
cli=${1:-build/cli/nestmark-cli}
other=${2:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cores=$(nproc)

# One line of 20,000 '{' (a 1 GB listing), and thirty 4 MB files of "{}"
# lines (a 21 MB listing each).
python3 - "$dir" <<'PY'
import os, sys
d = sys.argv[1]
open(f"{d}/brace-20k.c", "w").write("{" * 20000 + "\n")
os.mkdir(f"{d}/thirty-4mb")
for i in range(30):
    open(f"{d}/thirty-4mb/f{i:02}.c", "w").write("{}\n" * (4 * 1024 * 1024 // 3))
PY

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

status=0
printf '| source | -j | goal MB | peak MB |%s\n' "${other:+ other MB |}"
printf '| --- | ---: | ---: | ---: |%s\n' "${other:+ ---: |}"
for name in brace-20k.c thirty-4mb; do
  for j in 1 4 "$cores"; do
    goal=$((40 + j))
    kb=$(peak "$cli" -j "$j" -o /dev/null "$dir/$name" "$dir/$name")
    row="| $name twice | $j | $goal | $(mb "$kb") |"
    if [ -n "$other" ]; then
      okb=$(peak "$other" -j "$j" -o /dev/null "$dir/$name" "$dir/$name" || true)
      row="$row $(mb "$okb") |"
    fi
    echo "$row"
    if [ "$kb" -gt $((goal * 1024)) ]; then status=1; fi
  done
done
exit $status
