#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Measures nestmark-cli against cat on the Linux 6.1 sources and prints one
# table of ratios, each taken pair by pair (A B A B ...) so that it holds on a
# machine whose speed drifts. Installs what it needs from Debian's packages,
# unpacks the tree once into the build folder (or uses the unpacked tree that
# NESTMARK_BENCH_TREE names), writes every listing to tmpfs (BENCH_OUT,
# default /dev/shm), and writes the table to build-bench/results.md as well.
#   BENCH_RUNS (default 5): pairs per row; BENCH_CTAGS=0 skips ctags.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-bench
runs=${BENCH_RUNS:-5}

bash scripts/setup.sh linux-source-6.1 universal-ctags time strace flex bison \
  libbenchmark-dev util-linux python3

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNESTMARK_BUILD_BENCH=ON -DNESTMARK_BUILD_UI=OFF -DNESTMARK_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$build" >/dev/null
cli=$root/$build/cli/nestmark-cli
writer=$root/$build/bench/write_lines
paired="python3 $root/bench/paired_runs.py $runs"

if [ -n "${NESTMARK_BENCH_TREE:-}" ]; then
  tree=$(cd "$NESTMARK_BENCH_TREE" && pwd)
else
  tree=$root/$build/tree/linux-source-6.1
  if [ ! -d "$tree" ]; then
    echo "Unpacking the Linux sources into $build/tree ..." >&2
    mkdir -p "$build/tree"
    tar -xf /usr/src/linux-source-6.1.tar.xz -C "$build/tree"
  fi
fi
name=$(basename "$tree")
cd "$(dirname "$tree")"

out_dir=${BENCH_OUT:-/dev/shm}
[ -d "$out_dir" ] || out_dir=/tmp
out=$out_dir/nestmark-bench.$$
load_pids=()
stop_load() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
trap 'stop_load; rm -f "$out" "$out".*' EXIT

# The files nestmark-cli lists, in its order, for cat.
names=()
for ext in c h C H cc cp cpp cxx c++ CPP CXX hh hp hpp hxx h++ inl ipp tcc tpp; do
  names+=(${names[0]+-o} -name "?*.$ext")
done
find "$name" -type f \( "${names[@]}" \) -print0 | LC_ALL=C sort -z >"$out.list"
bytes=$(xargs -0 cat <"$out.list" | wc -c)
files=$(tr -cd '\0' <"$out.list" | wc -c)
cores=$(nproc)
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)

cat_cmd="xargs -0 cat <$out.list >$out"
list() { echo "rm -f $out; $* -o $out $name"; }
echo "Timing $files files, $((bytes / 1000000)) MB, on $cores cores ..." >&2
load_before=$(cut -d' ' -f1 /proc/loadavg)
$paired "$out.main.json" \
  "-j 1" "$(list "$cli" -j 1)" cat "$cat_cmd" \
  "default -j ($cores)" "$(list "$cli")" cat "$cat_cmd" \
  "2 cores: -j 2" "$(list taskset -c 0,1 "$cli" -j 2)" \
  "2 cores: -j 1" "$(list taskset -c 0,1 "$cli" -j 1)"
load_after=$(cut -d' ' -f1 /proc/loadavg)

# More cores: -j N against -j 1, and default -j against the write floor,
# the finished listing copied by dd into a new file on the same file
# system.
"$cli" -o "$out.listing" "$name"
floor="rm -f $out; dd if=$out.listing of=$out bs=1M status=none"
jobs_rows=()
for j in 2 4 8; do
  [ "$j" -lt "$cores" ] || continue
  jobs_rows+=("-j $j" "$(list "$cli" -j "$j")" "-j 1" "$(list "$cli" -j 1)")
done
$paired "$out.jobs.json" "${jobs_rows[@]}" \
  "default -j ($cores) " "$(list "$cli")" "-j 1" "$(list "$cli" -j 1)" \
  "write floor" "$floor" cat "$cat_cmd" \
  "default -j ($cores)  " "$(list "$cli")" "write floor" "$floor"
rm -f "$out.listing"

# The HTML view into a fresh folder, against the plain listing.
view="rm -rf $out.view; $(list "$cli" --html="$out.view")"
$paired "$out.view.json" "--html" "$view" "listing" "$(list "$cli")"
# The view's bytes against the listing's, from one more run that writes both.
eval "$view"
view_bytes=$(du -sb "$out.view" | cut -f1)
listing_bytes=$(stat -c %s "$out")
rm -rf "$out.view"

# The C rules, for the listing and for -W (which adds a C walk beside the
# listing's).
$paired "$out.rules.json" \
  "--rules=c -j 1" "$(list "$cli" --rules=c -j 1)" "-j 1" "$(list "$cli" -j 1)" \
  "-W -j 1" "$(list "$cli" -W -j 1) 2>/dev/null" "-j 1 " "$(list "$cli" -j 1)" \
  "--check -j 1" "$cli --check -j 1 $name 2>/dev/null; [ \$? -le 1 ]" \
  "-W -o /dev/null -j 1" "$cli -W -o /dev/null -j 1 $name 2>/dev/null" \
  "--check --sarif -j 1" "$cli --check --sarif=$out.sarif -j 1 $name 2>/dev/null; [ \$? -le 1 ]" \
  "--check -j 1 " "$cli --check -j 1 $name 2>/dev/null; [ \$? -le 1 ]"

# Under a configuration: the JSON with the .config of x86_64_defconfig
# against the same JSON without.
kconfig=$(bash "$root/scripts/linux_defconfig.sh" "$name" "$root/$build/defconfig")
$paired "$out.config.json" \
  "--json --kconfig" "$cli --json=$out.json -o /dev/null --kconfig=$kconfig $name" \
  "--json" "$cli --json=$out.json -o /dev/null $name"
rm -f "$out.json"

# What -W finds in the tree as it is, and in faults planted into a part of
# it (bench/planted_faults.py).
flagged=$("$cli" -W --diagnostics-plain-output -o /dev/null "$name" 2>&1 >/dev/null |
  grep -E ':[0-9]+:[0-9]+: warning: ' | sed 's/:[0-9].*//' | sort -u | wc -l)
planted=$(cd "$name" && python3 "$root/bench/planted_faults.py" "$cli" . \
  kernel lib fs/ext4 arch/x86/kernel sound/core) || true

# A busy machine: one spinning process per core besides the runs.
for _ in $(seq "$cores"); do
  sh -c 'while :; do :; done' &
  load_pids+=($!)
done
$paired "$out.busy.json" \
  "busy: default -j" "$(list "$cli")" "busy: -j 1" "$(list "$cli" -j 1)" \
  "busy: -j 1" "$(list "$cli" -j 1)" "busy: cat" "$cat_cmd"
stop_load

# Line by line, over two folders (a whole-tree run makes 37 million writes):
# the system calls against the listing's line count, and the time against a
# bare loop of one write per line of the same listing (strace stops at the
# writes alone).
sub="$name/kernel $name/fs"
rm -f "$out"
# shellcheck disable=SC2086
strace -f --seccomp-bpf -c -e trace=write -o "$out.strace" "$cli" --line-buffered -o "$out" $sub
writes=$(awk '$NF == "write" {print $4}' "$out.strace")
lines=$(wc -l <"$out")
mv "$out" "$out.lines"
$paired "$out.lines.json" \
  "--line-buffered" "rm -f $out; $cli --line-buffered -o $out $sub" \
  "one write per line" "$writer $out.lines >$out"
rm -f "$out.lines"

# The progress display on a terminal (script(1) gives the run one).
$paired "$out.progress.json" \
  "progress shown" "rm -f $out; script -qec '$cli --progress -o $out $name' /dev/null" \
  "progress off" "rm -f $out; script -qec '$cli --no-progress -o $out $name' /dev/null"

# ctags refuses to overwrite a file that is no tags file, hence the rm; one
# run, it takes minutes.
ctags=0
if [ "${BENCH_CTAGS:-1}" != 0 ]; then
  rm -f "$out"
  ctags=$( { /usr/bin/time -f %e ctags -R --languages=C,C++ --fields=+e \
    -f "$out" "$name"; } 2>&1 | tail -1)
fi

# Peak memory of a 1 GB single file, and time per MB on growing ones.
rm -f "$out"
xargs -0 cat <"$out.list" >"$out.one"
linear=""
for mb in 10 100 1000; do
  head -c "${mb}000000" "$out.one" >"$out.part"
  s=$( { /usr/bin/time -f %e "$cli" -j 1 -o /dev/null "$out.part"; } 2>&1 )
  linear="$linear ${mb} MB: $(awk -v s="$s" -v mb="$mb" 'BEGIN {printf "%.0f MB/s", mb / s}');"
done
mem_1g=$(/usr/bin/time -f %M "$cli" -j 1 -o /dev/null "$out.part" 2>&1 | tail -1)
rm -f "$out.one" "$out.part"

# Memory that must not follow the number of files or of #elif lines: a
# million tiny files (made once, kept in the build folder), and 100 MB of
# "#elif" branches that each hold "} else {".
tiny=$root/$build/tiny-1m
if [ ! -f "$tiny/.done" ]; then
  echo "Making a million tiny files in $tiny ..." >&2
  rm -rf "$tiny"
  python3 - "$tiny" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(1000):
    os.makedirs(f"{root}/d{d:03}")
    for f in range(1000):
        with open(f"{root}/d{d:03}/f{f:03}.c", "w") as fh:
            fh.write("{}\n")
open(f"{root}/.done", "w").close()
PY
fi
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
mem_tiny_1=$(peak "$cli" -j 1 -o /dev/null "$tiny")
mem_tiny_j=$(peak "$cli" -o /dev/null "$tiny")
{ printf '#if A\n'; yes '#elif B
} else {' | head -n 12500000 || true; printf '#endif\n'; } >"$out.elif.c"
mem_elif=$(peak "$cli" -j 1 -o /dev/null "$out.elif.c")
# The same chain inside a function body, one block open around it.
{ printf 'void f(){\n'; cat "$out.elif.c"; printf '}\n'; } >"$out.elif-fn.c"
mem_elif_fn=$(peak "$cli" -j 1 -o /dev/null "$out.elif-fn.c")
rm -f "$out.elif.c" "$out.elif-fn.c"

python3 - "$out" "$bytes" "$files" "$cores" "$cpu" "$load_before" \
  "$load_after" "$writes" "$lines" "$mem_1g" "$linear" "$ctags" "$flagged" \
  "$planted" "$mem_tiny_1" "$mem_tiny_j" "$mem_elif" "$mem_elif_fn" \
  "$view_bytes" "$listing_bytes" <<'PY' |
import json, sys, datetime
(out, nbytes, files, cores, cpu, load0, load1, writes, lines, mem_1g, linear,
 ctags, flagged, planted, mem_tiny_1, mem_tiny_j, mem_elif,
 mem_elif_fn, view_bytes, listing_bytes) = sys.argv[1:]
rows = {r["name"]: r for part in ("main", "jobs", "view", "busy", "lines",
                                  "progress", "rules", "config")
        for r in json.load(open(f"{out}.{part}.json"))}
mb = int(nbytes) / 1e6
print(f"Linux 6.1 sources, {files} files, {mb:.0f} MB; {cores} cores ({cpu}); "
      f"load average {load0} before, {load1} after; "
      f"{datetime.date.today().isoformat()}\n")
print("| run | against | wall s | MB/s | ratio (min-max) | peak MB |")
print("| --- | --- | ---: | ---: | ---: | ---: |")
def row(r, label=None):
    print(f"| {label or r['name']} | {r['base']} | {r['wall']:.2f} | "
          f"{mb / r['wall']:.0f} | {r['ratio']:.2f} ({r['ratio_min']:.2f}-"
          f"{r['ratio_max']:.2f}) | {r['peak_kib'] / 1024:.1f} |")
cat = rows["-j 1"]
print(f"| cat | | {cat['base_wall']:.2f} | {mb / cat['base_wall']:.0f} | "
      f"1.00 | {cat['base_peak_kib'] / 1024:.1f} |")
for name in ("-j 1", f"default -j ({cores})", "write floor",
             f"default -j ({cores})  ", "2 cores: -j 2"):
    row(rows[name])
for j in (2, 4, 8):
    if f"-j {j}" in rows:
        row(rows[f"-j {j}"])
for name in (f"default -j ({cores}) ", "busy: default -j", "busy: -j 1",
             "--html", "--rules=c -j 1", "-W -j 1", "--check -j 1",
             "--check --sarif -j 1"):
    row(rows[name])
kc = rows["--json --kconfig"]
print(f"| --json --kconfig of x86_64_defconfig | --json | {kc['wall']:.2f} | | "
      f"{kc['ratio']:.2f} ({kc['ratio_min']:.2f}-{kc['ratio_max']:.2f}); "
      f"processor time {kc['cpu'] / kc['base_cpu']:.2f} | "
      f"{kc['peak_kib'] / 1024:.1f} |")
lb = rows["--line-buffered"]
print(f"| --line-buffered, kernel/ and fs/ | one write per line | "
      f"{lb['wall']:.2f} | | {lb['ratio']:.2f} ({lb['ratio_min']:.2f}-"
      f"{lb['ratio_max']:.2f}) | {lb['peak_kib'] / 1024:.1f} |")
pr = rows["progress shown"]
print(f"| progress shown | progress off | {pr['wall']:.2f} | | "
      f"{pr['ratio']:.2f} | |")
print()
print(f"- --line-buffered: {writes} write calls for {lines} listing lines")
if float(ctags) > 0:
    jn = rows[f"default -j ({cores})"]["wall"]
    print(f"- ctags -R --fields=+e: {float(ctags):.1f} s, {float(ctags) / jn:.0f} "
          f"times default -j")
print(f"- peak memory of a 1 GB single file at -j 1: {int(mem_1g) / 1024:.1f} MB")
jd = rows[f"default -j ({cores}) "]
print(f"- processor time, default -j against -j 1: {jd['cpu']:.1f} s against "
      f"{jd['base_cpu']:.1f} s ({jd['cpu'] / jd['base_cpu']:.2f} times)")
print(f"- peak memory of a million tiny files: {int(mem_tiny_1) / 1024:.1f} MB "
      f"at -j 1, {int(mem_tiny_j) / 1024:.1f} MB at default -j; of 100 MB of "
      f"#elif branches each holding }} else {{: {int(mem_elif) / 1024:.1f} MB, "
      f"inside a function body {int(mem_elif_fn) / 1024:.1f} MB")
print(f"- -j 1 on single files of growing size:{linear}")
vw = rows["--html"]
print(f"- the HTML view at default -j: {int(view_bytes) / 1e9:.2f} GB, "
      f"{int(view_bytes) / int(listing_bytes):.2f} times the listing's "
      f"{int(listing_bytes) / 1e9:.2f} GB (goal 1.3); {vw['ratio']:.2f} times "
      f"the listing's time (goal 1.6); peak {vw['peak_kib'] / 1024:.1f} MB "
      f"(goal 64 MiB)")
print(f"- -W (C rules) flags {flagged} of {files} files "
      f"({100.0 * int(flagged) / int(files):.3f}%)")
print()
print(planted)
PY
  tee "$root/$build/results.md"

# The language server, side by side with clangd.
bash "$root/bench/lsp_bench.sh" "$tree"
