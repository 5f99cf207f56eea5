#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The two binary packages: their control fields, the split of the files
# (the command without Qt in nestmark-cli, the window and its desktop files
# in nestmark), and the packaged programs at work.
# Usage: debian_split_test.sh DEB_DIR VERSION ICON_SIZES(a,b,...)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
dir=$1 version=$2 sizes=$3
src=$(cd "$(dirname "$0")/../.." && pwd)
need_tool dpkg-deb dpkg

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arch=$(dpkg --print-architecture)
changelog_version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "debian/changelog is at $changelog_version, the project at $version"

for pkg in nestmark-cli nestmark; do
  deb=$dir/${pkg}_${version}_$arch.deb
  field() { dpkg-deb --field "$deb" "$1"; }
  [ "$(field Package)" = "$pkg" ] || fail "$pkg: Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "$pkg: Version: $(field Version)"
  [ "$(field Architecture)" = "$arch" ] || fail "$pkg: Architecture: $(field Architecture)"
  [ -n "$(field Description)" ] || fail "$pkg: no Description"
  depends=$(field Depends)
  printf '%s\n' "${depends//, /$'\n'}" | sed 's/ .*//' >"$tmp/$pkg.depends"
  # Documents may or may not be compressed, by their size: both count.
  dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' |
    sed -E 's|^(usr/share/doc/[^/]+/[^/]+\.md)\.gz$|\1|' | sort >"$tmp/$pkg.files"
  dpkg-deb -x "$deb" "$tmp/root"
done

# What each package must depend on, and what the command must not.
for dep in libc6 libstdc++6; do
  grep -qx "$dep" "$tmp/nestmark-cli.depends" || fail "nestmark-cli lacks Depends $dep"
done
for dep in libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation-sans-narrow; do
  grep -qx "$dep" "$tmp/nestmark.depends" || fail "nestmark lacks Depends $dep"
done
# The narrow font, a package of its own from Debian 13 on, part of
# fonts-liberation before.
grep -q 'fonts-liberation-sans-narrow | fonts-liberation (<< 1:2)' \
  <(dpkg-deb --field "$dir/nestmark_${version}_$arch.deb" Depends) ||
  fail "nestmark does not depend on the narrow font of either release"
qt=$(grep -iE 'qt|^lib(x|gl|egl)|font' "$tmp/nestmark-cli.depends" | tr '\n' ' ')
[ -z "$qt" ] || fail "nestmark-cli depends on the window's libraries: $qt"
grep -qx nestmark-cli "$tmp/nestmark.depends" &&
  fail "nestmark must not pull in nestmark-cli"

# Each package holds exactly its files, the Debian docs aside.
{ cli_files | sed 's|^|usr/|'
  for doc in changelog.gz copyright README.md; do echo "usr/share/doc/nestmark-cli/$doc"; done
  # The docs that nestmark-cli's manual points to.
  for doc in "$src"/docs/*.md; do echo "usr/share/doc/nestmark-cli/${doc##*/}"; done
} | sort >"$tmp/nestmark-cli.want"
{ window_files "$sizes" | sed 's|^|usr/|'
  for doc in changelog.gz copyright; do echo "usr/share/doc/nestmark/$doc"; done
} | sort >"$tmp/nestmark.want"
for pkg in nestmark-cli nestmark; do
  diff=$(diff "$tmp/$pkg.want" "$tmp/$pkg.files" | grep '^[<>]')
  [ -z "$diff" ] || fail "$pkg files (< missing, > extra): $diff"
done
cmp -s "$src/debian/copyright" "$tmp/root/usr/share/doc/nestmark-cli/copyright" ||
  fail "the packaged copyright is not debian/copyright"

# The packaged programs: the command lists a source, the window answers
# --version without a display.
write_sample "$tmp"
expected_listing "$version" >"$tmp/expected"
(cd "$tmp" && "$tmp/root/usr/bin/nestmark-cli" f.c >"$tmp/listing") ||
  fail "the packaged nestmark-cli failed"
cmp -s "$tmp/expected" "$tmp/listing" || fail "the packaged nestmark-cli lists f.c differently"
first=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/root/usr/bin/nestmark" --version | head -n 1)
[ "$first" = "nestmark (Nestmark) $version" ] || fail "nestmark --version says '$first'"
finish
