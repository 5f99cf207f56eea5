#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# dpkg-buildpackage builds the packages twice, in two folders at different
# depths, and the two builds give byte-identical .debs: the build is
# reproducible and does not depend on where it runs. The first build stays
# in OUT/a for the tests that inspect it.
# Usage: debian_build_test.sh OUT VERSION
set -uo pipefail
. "$(dirname "$0")/lib.sh"
out=$1 version=$2
src=$(cd "$(dirname "$0")/../.." && pwd)
need_tool dpkg-buildpackage dpkg-dev
need_tool dh debhelper

rm -rf "$out"
mkdir -p "$out"
bash "$src/scripts/package.sh" "$out/a" >"$out/a.log" 2>&1 &
first=$!
bash "$src/scripts/package.sh" "$out/b/deeper/build" >"$out/b.log" 2>&1
second=$?
wait "$first" || { fail "first build failed: $(tail -n 20 "$out/a.log")"; finish; }
[ "$second" = 0 ] || { fail "second build failed: $(tail -n 20 "$out/b.log")"; finish; }

arch=$(dpkg --print-architecture)
for pkg in nestmark-cli nestmark nestmark-cli-dbgsym nestmark-dbgsym; do
  deb=${pkg}_${version}_$arch.deb
  if [ ! -f "$out/a/$deb" ]; then
    fail "no $deb; the build made: $(ls "$out/a")"
    continue
  fi
  cmp -s "$out/a/$deb" "$out/b/deeper/build/$deb" ||
    fail "$deb differs between two builds of the same tree"
done
finish
