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
    out=$(appstreamcli validate --no-net --strict "$file" 2>&1) ||
      fail "appstreamcli validate: $out"
    ;;
  *) fail "unknown kind $kind" ;;
esac
finish
