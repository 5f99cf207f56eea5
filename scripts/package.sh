#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Builds the Debian packages nestmark-cli and nestmark (with their -dbgsym
# packages) by dpkg-buildpackage from a copy of the source tree, and moves
# them into OUT_DIR. The copy keeps the source tree clean and lets
# dpkg-buildpackage put its results beside the copy, inside OUT_DIR, instead
# of beside the clone.
# Usage: package.sh OUT_DIR (the build's log is OUT_DIR/dpkg-buildpackage.log)
# DEB_BUILD_OPTIONS and DEB_BUILD_PROFILES are passed on; both default to
# nocheck, since make test runs the tests.
set -euo pipefail
. "$(dirname "$0")/source_copy.sh"
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
work=$out/package-build
copy=$work/nestmark

rm -rf "$work"
copy_source_tree "$src" "$copy"

export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck}
export DEB_BUILD_PROFILES=${DEB_BUILD_PROFILES-nocheck}
log=$out/dpkg-buildpackage.log
(cd "$copy" && dpkg-buildpackage -b -us -uc -J"$(nproc)") >"$log" 2>&1 || {
  tail -n 40 "$log" >&2
  echo "package.sh: dpkg-buildpackage failed; the whole log is $log" >&2
  exit 1
}
shopt -s nullglob
results=("$work"/*.deb "$work"/*.ddeb "$work"/*.buildinfo "$work"/*.changes)
mv -f "${results[@]}" "$out/"
rm -rf "$work"
for f in "${results[@]}"; do echo "$out/${f##*/}"; done
