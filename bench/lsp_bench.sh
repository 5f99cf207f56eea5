#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# nestmark-lsp's answer times on kernel/sched/core.c and the largest Linux
# 6.1 file, side by side with clangd (the newest clangd package Debian has,
# installed here alone) on the same files without compile commands: the
# time to the first folding ranges and which blocks each folds. Writes the
# table to build-bench/lsp-results.md too, with the memory of an open/close
# cycle of 10,000 documents (bench/lsp_memory.py). Run by scripts/bench.sh, or
# alone with the tree unpacked: bench/lsp_bench.sh TREE
#   BENCH_EDITS (default 41): edits timed per file; BENCH_LIMIT (default
#   600): seconds a server has for its first folding ranges.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-bench
tree=$1
edits=${BENCH_EDITS:-41}
clangd_pkg=clangd-22

bash scripts/setup.sh "$clangd_pkg" python3
clangd=$(command -v "clangd-${clangd_pkg#clangd-}" || echo "/usr/lib/llvm-${clangd_pkg#clangd-}/bin/clangd")
# The benchmark build of scripts/bench.sh when there is one.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DNESTMARK_BUILD_UI=OFF -DNESTMARK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target nestmark-lsp >/dev/null
server=$root/$build/lsp/nestmark-lsp

# Two heads under #ifdef/#else sharing one body, and a function with an
# #if inside: what the table's columns count, in a file of their own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/port.c" <<'C'
#ifdef _WIN32
int open_port(void *handle) {
#else
int open_port(int fd) {
#endif
#if defined(DEBUG)
	log_open();
#endif
	return 0;
}
C
largest=$(cd "$tree" && find . -name '*.[ch]' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2)
files=("$work/port.c" "$tree/kernel/sched/core.c" "$tree/${largest#./}")

run() {  # FILE EDITS SERVER...
  python3 "$root/bench/lsp_bench.py" "$@"
}
: >"$work/rows"
for f in "${files[@]}"; do
  # The median of three first answers, and one run's edit times; clangd,
  # which takes seconds to minutes, once.
  for i in 1 2 3; do run "$f" 0 "$server"; done >"$work/first.n"
  run "$f" "$edits" "$server" >"$work/edit.n"
  run "$f" 0 "$clangd" --log=error >"$work/first.c"
  python3 - "$work/first.n" "$work/edit.n" "$work/first.c" >>"$work/rows" <<'PY'
import json, statistics, sys
n = [json.loads(l) for l in open(sys.argv[1])]
e = json.loads(open(sys.argv[2]).read())
c = [json.loads(l) for l in open(sys.argv[3])]
def med(rows):
    times = [r["first_answer_ms"] for r in rows]
    if None in times:
        return "no answer in time"
    return f"{statistics.median(times):.0f} ms"
def folds(r):
    if r.get("first_answer_ms") is None:
        return ("-", "-", "-")
    return (f"{r['functions_with_if_folded']}/{r['functions_with_if']}",
            f"{r['head_pairs_both_folded']}/{r['head_pairs']}",
            f"{r['branches_folded']}/{r['branches']}")
fn, fc = folds(n[0]), folds(c[0])
print(f"| {e['file']} ({e['lines']} lines, {e['bytes'] / 1e6:.1f} MB) | "
      f"{med(n)} | {e.get('edit_median_ms', 0):.1f} ms | {med(c)} | "
      f"{fn[0]} / {fc[0]} | {fn[1]} / {fc[1]} | {fn[2]} / {fc[2]} |")
PY
done
# Memory over an open/close cycle: 10,000 documents of 5.9 kB open at once,
# then all but one closed.
mem=$(python3 "$root/bench/lsp_memory.py" "$tree/kernel/sched/core.c" 10000 "$server")
# Under the x86_64 defconfig, an in-file #define that moves 1,124 lines in
# or out of the build, turned to #undef and back (goal: 10 ms).
for mode in tokens regions; do
  python3 "$root/bench/lsp_config_bench.py" "$tree/kernel/sched/core.c" \
    "$tree/arch/x86/configs/x86_64_defconfig" CONFIG_CGROUP_SCHED "$edits" \
    "$mode" "$server"
done >"$work/config"
{
  echo "nestmark-lsp $("$server" --version | head -1 | cut -d' ' -f3) against $("$clangd" --version | head -1), no compile commands:"
  echo
  echo "| file | nestmark-lsp first answer | nestmark-lsp after an edit (median) | clangd first folding ranges | functions with #if inside folded (nestmark / clangd) | both #ifdef/#else heads folded | conditional branches folded |"
  echo "|---|---|---|---|---|---|---|"
  cat "$work/rows"
  echo
  python3 - "$mem" <<'PY'
import json, sys
m = json.loads(sys.argv[1])
print(f"- {m['documents']:,} documents of {m['document_bytes'] / 1000:.1f} kB open at "
      f"once: peak {m['peak_mb']:.0f} MB; all but one closed: "
      f"{m['after_closing_mb']:.0f} MB")
PY
  python3 - "$work/config" <<'PY'
import json, sys
for l in open(sys.argv[1]):
    r = json.loads(l)
    what = ("semantic tokens' delta" if r["mode"] == "tokens"
            else "inactiveRegions")
    print(f"- kernel/sched/core.c under x86_64_defconfig, a #define turned to "
          f"#undef and back ({r.get('lines_changed', r.get('tokens_changed'))} "
          f"lines or tokens change): open {r['open_ms']:.1f} ms, edit to the "
          f"{what} and diagnostics {r['median_ms']:.1f} ms median, "
          f"{r['max_ms']:.1f} ms at most")
PY
} | tee "$root/$build/lsp-results.md"
