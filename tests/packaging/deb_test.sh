#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# cpack builds the Debian package: its control fields, its dependencies, the
# files it holds, and that the programs in it run.
# Usage: deb_test.sh CPACK_CONFIG VERSION WINDOW(0|1) ICON_SIZES(a,b,...)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
config=$1 version=$2 window=$3 sizes=$4
need_tool dpkg-deb dpkg
need_tool dpkg-shlibdeps dpkg-dev
need_tool file file

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! cpack -G DEB --config "$config" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  fail "cpack -G DEB failed"
  finish
fi
arch=$(dpkg --print-architecture)
deb=$tmp/nestmark_${version}_$arch.deb
if [ ! -f "$deb" ]; then
  fail "no $(basename "$deb"); cpack made: $(ls "$tmp")"
  finish
fi

dpkg-deb --info "$deb" >"$tmp/info" || fail "dpkg-deb --info failed"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = nestmark ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "Nestmark developers <nestmark@example.invalid>" ] ||
  fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"

depends=$(field Depends)
has_dep() { [[ ", $depends," == *", $1 "* || ", $depends," == *", $1,"* ]]; }
for dep in libc6 libstdc++6; do
  has_dep "$dep" || fail "Depends lacks $dep: $depends"
done
if [ "$window" = 1 ]; then
  for dep in libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation; do
    has_dep "$dep" || fail "Depends lacks $dep: $depends"
  done
else
  [[ $depends != *libqt6* ]] || fail "Qt in the Depends of a package without the window: $depends"
fi

dpkg-deb --contents "$deb" | awk '{print $6}' >"$tmp/contents"
while read -r f; do
  grep -qx "./usr/$f" "$tmp/contents" || fail "not in the package: /usr/$f"
done < <(expected_files "$window" "$sizes")
outside=$(grep -v '^\./usr/' "$tmp/contents" | grep -vx '\./')
[ -z "$outside" ] || fail "files outside /usr: $outside"

# The packaged programs are stripped and run.
dpkg-deb -x "$deb" "$tmp/root"
for program in nestmark-cli $([ "$window" = 1 ] && echo nestmark); do
  file -b "$tmp/root/usr/bin/$program" | grep -q ', stripped' ||
    fail "/usr/bin/$program is not stripped"
done
write_sample "$tmp"
expected_listing "$version" >"$tmp/expected"
(cd "$tmp" && "$tmp/root/usr/bin/nestmark-cli" f.c >"$tmp/listing") ||
  fail "the packaged nestmark-cli failed"
cmp -s "$tmp/expected" "$tmp/listing" || fail "the packaged nestmark-cli lists f.c differently"
finish
