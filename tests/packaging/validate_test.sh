#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The desktop entry and the AppStream metainfo pass their validators with
# nothing to report.
# Usage: validate_test.sh desktop|metainfo FILE
set -uo pipefail
. "$(dirname "$0")/lib.sh"
kind=$1 file=$2

case $kind in
  desktop)
    need_tool desktop-file-validate desktop-file-utils
    out=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate failed"
    [ -z "$out" ] || fail "desktop-file-validate reports: $out"
    grep -qx 'Exec=nestmark' "$file" || fail "Exec is not nestmark"
    grep -qx 'Name=Nestmark' "$file" || fail "Name is not Nestmark"
    ;;
  metainfo)
    need_tool appstreamcli appstream
    out=$(appstreamcli validate --no-net --strict "$file" 2>&1)
    status=$?
    # AppStream before 1.0 does not know <developer> yet, and says so.
    version=$(appstreamcli --version | sed -n 's/^AppStream version: //p')
    if [ "$status" != 0 ] && dpkg --compare-versions "$version" lt 1.0 &&
      [ "$(echo "$out" | grep -E '^[EWI]: ')" = "$(echo "$out" | grep -E '^I: .*: unknown-tag developer$')" ]; then
      status=0
    fi
    [ "$status" = 0 ] || fail "appstreamcli validate: $out"
    grep -q '<developer id=' "$file" || fail "no <developer>"
    grep -q '<developer_name>' "$file" || fail "no <developer_name>"
    ;;
  *) fail "unknown kind $kind" ;;
esac
finish
