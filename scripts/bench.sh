#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Measures nestmark-cli against cat and ctags on the Linux 6.1 sources and
# prints one table. Installs what it needs from Debian's packages, unpacks the
# tree once into the build folder, and writes the table to
# $bench/results.md as well.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-bench
bench=$build/tree
runs=${BENCH_RUNS:-3}

bash scripts/setup.sh linux-source-6.1 hyperfine universal-ctags time strace \
  libbenchmark-dev util-linux

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNESTMARK_BUILD_BENCH=ON -DNESTMARK_BUILD_UI=OFF -DNESTMARK_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$build" >/dev/null
cli=$PWD/$build/cli/nestmark-cli

mkdir -p "$bench"
tree=$bench/linux-source-6.1
if [ ! -d "$tree" ]; then
  echo "Unpacking the Linux sources into $bench ..." >&2
  tar -xf /usr/src/linux-source-6.1.tar.xz -C "$bench"
fi
# The files nestmark-cli lists, in its order, for cat.
names=()
for ext in c h C H cc cp cpp cxx c++ CPP CXX hh hp hpp hxx h++ inl ipp tcc tpp; do
  names+=(${names[0]+-o} -name "?*.$ext")
done
(cd "$bench" && find linux-source-6.1 -type f \( "${names[@]}" \) -print0 |
  LC_ALL=C sort -z >files.list)
cd "$bench"
bytes=$(xargs -0 cat <files.list | wc -c)
files=$(tr -cd '\0' <files.list | wc -c)
cores=$(nproc)
out=/tmp/nestmark-bench.$$
trap 'rm -f "$out" "$out".*' EXIT

echo "Timing $files files, $((bytes / 1000000)) MB, on $cores cores ..." >&2
hyperfine --style basic --runs "$runs" --warmup 1 --export-json "$out.json" \
  -n cat "xargs -0 cat <files.list >$out" \
  -n "nestmark-cli -j 1" "rm -f $out; $cli -j 1 -o $out linux-source-6.1" \
  -n "nestmark-cli -j $cores" "rm -f $out; $cli -o $out linux-source-6.1" \
  -n "nestmark-cli -j 2" "rm -f $out; $cli -j 2 -o $out linux-source-6.1" \
  >&2
# On two processors, -j 2 against -j 1.
hyperfine --style basic --runs "$runs" --export-json "$out.two.json" \
  -n "2 cores: nestmark-cli -j 1" \
  "rm -f $out; taskset -c 0,1 $cli -j 1 -o $out linux-source-6.1" \
  -n "2 cores: nestmark-cli -j 2" \
  "rm -f $out; taskset -c 0,1 $cli -j 2 -o $out linux-source-6.1" >&2

# The progress display on a terminal (script(1) gives the run one) against
# none.
hyperfine --style basic --runs "$runs" --export-json "$out.progress.json" \
  -n "progress shown" \
  "rm -f $out; script -qec '$cli --progress -o $out linux-source-6.1' /dev/null" \
  -n "progress off" \
  "rm -f $out; script -qec '$cli --no-progress -o $out linux-source-6.1' /dev/null" \
  >&2

# ctags refuses to overwrite a file that is no tags file, hence the rm.
hyperfine --style basic --runs 1 --export-json "$out.slow.json" \
  -n "ctags -R --fields=+e" \
  "rm -f $out; ctags -R --languages=C,C++ --fields=+e -f $out linux-source-6.1" >&2

# Line by line, over two folders (a whole-tree run makes 37 million writes):
# the system calls against the listing's line count, and the time against a
# bare loop of one write per line of the same listing.
sub="linux-source-6.1/kernel linux-source-6.1/fs"
rm -f "$out"
# shellcheck disable=SC2086
strace -f -c -e trace=write -o "$out.strace" "$cli" --line-buffered -o "$out" $sub
writes=$(awk '$NF == "write" {print $4}' "$out.strace")
lines=$(wc -l <"$out")
writer=$root/$build/bench/write_lines
hyperfine --style basic --runs "$runs" --export-json "$out.lines.json" \
  -n "nestmark-cli --line-buffered" "rm -f $out.lb; $cli --line-buffered -o $out.lb $sub" \
  -n "one write per line" "$writer $out >$out.lb" >&2
rm -f "$out.lb"

# Peak memory, and time per MB on growing single files.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
rm -f "$out"; mem_j1=$(peak "$cli" -j 1 -o "$out" linux-source-6.1)
rm -f "$out"; mem_jn=$(peak "$cli" -o "$out" linux-source-6.1)
rm -f "$out"
xargs -0 cat <files.list >"$out.one"
linear=""
for mb in 10 100 1000; do
  head -c "${mb}000000" "$out.one" >"$out.part"
  s=$( { /usr/bin/time -f %e "$cli" -j 1 -o /dev/null "$out.part"; } 2>&1 )
  linear="$linear ${mb} MB: $(awk -v s="$s" -v mb="$mb" 'BEGIN {printf "%.0f MB/s", mb / s}');"
done
mem_1g=$(peak "$cli" -j 1 -o /dev/null "$out.part")
rm -f "$out.one" "$out.part"

python3 - "$out.json" "$out.two.json" "$out.slow.json" "$out.lines.json" \
  "$out.progress.json" "$bytes" "$files" "$cores" "$writes" "$lines" "$mem_j1" "$mem_jn" "$mem_1g" "$linear" <<'PY' | tee results.md
import json, sys, datetime
fast, two, slow, by_line, progress, nbytes, files, cores, writes, lines, m1, mn, mg, linear = sys.argv[1:]
runs = {r["command"]: r for f in (fast, two, slow) for r in json.load(open(f))["results"]}
line_runs = {r["command"]: r["mean"] for r in json.load(open(by_line))["results"]}
shown = {r["command"]: r["mean"] for r in json.load(open(progress))["results"]}
cat = runs["cat"]["mean"]
mb = int(nbytes) / 1e6
print(f"Linux 6.1 sources, {files} files, {mb:.0f} MB; {cores} cores; "
      f"{datetime.date.today().isoformat()}\n")
print("| command | wall s | MB/s | x cat |")
print("| --- | ---: | ---: | ---: |")
for name, r in runs.items():
    print(f"| {name} | {r['mean']:.2f} | {mb / r['mean']:.0f} | {r['mean'] / cat:.2f} |")
ctags = next(r["mean"] for n, r in runs.items() if n.startswith("ctags"))
jn = runs[f"nestmark-cli -j {cores}"]["mean"]
j1 = runs["nestmark-cli -j 1"]["mean"]
print()
print(f"- ctags / nestmark-cli: {ctags / jn:.0f} times (default -j), "
      f"{ctags / j1:.0f} times (-j 1)")
lb, loop = line_runs["nestmark-cli --line-buffered"], line_runs["one write per line"]
print(f"- --line-buffered over kernel/ and fs/: {writes} write calls for "
      f"{lines} listing lines; {lb:.2f} s against {loop:.2f} s for a bare "
      f"loop of one write per line, {lb / loop:.2f} times")
print(f"- peak memory: -j 1 {int(m1) / 1024:.1f} MB, -j {cores} "
      f"{int(mn) / 1024:.1f} MB, a 1 GB single file {int(mg) / 1024:.1f} MB")
print(f"- -j 1 on single files of growing size:{linear}")
on, off = shown["progress shown"], shown["progress off"]
print(f"- progress display on a terminal (default -j): {on:.2f} s shown, "
      f"{off:.2f} s with --no-progress, {on / off:.2f} times")
PY
