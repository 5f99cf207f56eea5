#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The SARIF logs of nestmark-cli, validated by the SARIF multitool (which
# scripts/setup.sh installs into the build folder): no error and no warning
# for sources with hostile names, and for the findings of the Linux 6.1
# tree under either rules when TREE is given: a folder with the tree, or
# one to unpack its C and C++ files into from Debian's linux-source-6.1
# (once; later runs reuse it).
# Usage: sarif_test.sh NESTMARK_CLI MULTITOOL_DIR [TREE]
set -euo pipefail
cli=$(realpath "$1")
tool=$(realpath "$2")/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
tree=${3:-}
[ -x "$tool" ] || { echo "$tool is missing: run scripts/setup.sh"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# Validates LOG; any error or warning fails.
validate() {
  local out
  out=$("$tool" validate "$1" 2>&1) || { echo "$1: $out"; fail=1; return; }
  if grep -E ': (error|warning) ' <<<"$out"; then
    echo "in $1"
    fail=1
  fi
}

# Sources with hostile names, each with findings under C rules and a
# related line, in a folder and outside the root.
mkdir -p "$tmp/root/sub dir" "$tmp/outside"
names=("with space.c" "100%.c" "#hash.c" $'\xff\xfe-bytes.c' "-leading.c"
       "é-utf8.c" "sub dir/a%20b.c" "q'uote\".c")
body=$'#ifdef A\n{\n#else\n#endif\nint f(void) {\n\tconst char *s = "\xc3\xa9\xc3\xa9 x;\n}\n}\n'
for n in "${names[@]}"; do printf '%s' "$body" >"$tmp/root/$n"; done
printf '%s' "$body" >"$tmp/outside/out side#1.c"
cd "$tmp/root"
status=0
"$cli" --check --sarif="$tmp/hostile.sarif" --sarif-root=. -- "${names[@]}" \
  "../outside/out side#1.c" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || { echo "--check exit status $status, not 1"; fail=1; }
results=$(grep -c '"ruleId"' "$tmp/hostile.sarif")
# Two findings a file: the literal and the branch depth, with the #ifdef
# as its related line.
[ "$results" -eq $(( 2 * (${#names[@]} + 1) )) ] ||
  { echo "$results results"; fail=1; }
grep -q '"uri":"file://[^"]*/outside/out%20side%231.c"' "$tmp/hostile.sarif" ||
  { echo "no absolute URI for the source outside the root"; fail=1; }
grep -q '"uri":"%FF%FE-bytes.c","uriBaseId":"SRCROOT"' "$tmp/hostile.sarif" ||
  { echo "no relative URI for the bytes that are no UTF-8"; fail=1; }
[ "$(grep -c '"relatedLocations"' "$tmp/hostile.sarif")" -eq $(( ${#names[@]} + 1 )) ] ||
  { echo "related locations missing"; fail=1; }
validate "$tmp/hostile.sarif"
# To standard output, the same log.
"$cli" --check --sarif=- --sarif-root=. -- "${names[@]}" \
  "../outside/out side#1.c" >"$tmp/stdout.sarif" 2>/dev/null || true
cmp "$tmp/hostile.sarif" "$tmp/stdout.sarif" || fail=1

if [ -n "$tree" ] && [ ! -d "$tree/linux-source-6.1" ] &&
   [ ! -f "$tree/Makefile" ]; then
  tarball=/usr/src/linux-source-6.1.tar.xz
  [ -f "$tarball" ] || { echo "$tarball is missing: run scripts/setup.sh"; exit 1; }
  rm -rf "$tree.part"
  mkdir -p "$tree.part"
  tar -xJf "$tarball" -C "$tree.part" --wildcards '*.c' '*.h'
  mkdir -p "$tree"
  mv "$tree.part/linux-source-6.1" "$tree/"
  rmdir "$tree.part"
fi
if [ -d "$tree/linux-source-6.1" ]; then tree=$tree/linux-source-6.1; fi
if [ -n "$tree" ]; then
  cd "$tree"
  for rules in c listing; do
    "$cli" --check --view-rules=$rules -j 4 --sarif="$tmp/tree-$rules.sarif" \
      . 2>/dev/null || true
    echo "the tree under $rules rules: $(grep -c '"ruleId"' "$tmp/tree-$rules.sarif") results"
    validate "$tmp/tree-$rules.sarif"
  done
fi
[ "$fail" -eq 0 ] && echo "the SARIF logs are valid"
exit "$fail"
