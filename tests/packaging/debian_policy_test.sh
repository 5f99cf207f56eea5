#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The built packages are lintian-clean down to the informational tags, and
# both programs pass hardening-check (PIE, stack protector, fortified
# functions, read-only relocations, immediate binding).
# Usage: debian_policy_test.sh DEB_DIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
dir=$1
need_tool lintian lintian
need_tool hardening-check devscripts

changes=$(ls "$dir"/*.changes 2>/dev/null | head -n 1)
if [ -z "$changes" ]; then
  fail "no .changes in $dir"
  finish
fi
# The changes file brings in every .deb and the .buildinfo.
tags=$(lintian --info --fail-on error,warning,info "$changes" 2>&1 |
  grep -v '^running with root privileges')
[ -z "$tags" ] || fail "lintian reports: $tags"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for pkg in nestmark-cli nestmark; do
  dpkg-deb -x "$dir/${pkg}_"*.deb "$tmp" || fail "cannot unpack $pkg"
done
# Control-flow protection cannot be had with Debian 12's C runtime objects.
for program in nestmark-cli nestmark; do
  report=$(hardening-check --nocfprotection "$tmp/usr/bin/$program") ||
    fail "hardening-check $program: $report"
done
finish
