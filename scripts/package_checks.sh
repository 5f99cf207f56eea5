#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The chroot build of chroot_build.sh for SUITE on this machine's
# architecture into OUT_DIR and, where this machine also runs a 32-bit
# architecture (i386 on amd64), for that one into OUT_DIR-ARCH, the two at
# once. Fails when either fails.
# Usage: package_checks.sh SUITE OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=$1 out=$2
native=$(dpkg --print-architecture)
case $native in
  amd64) other=i386 ;;
  arm64) other=armhf ;;
  *) other= ;;
esac
if [ -n "$other" ] && ! arch-test "$other" >/dev/null 2>&1; then
  echo "package_checks.sh: this machine does not run $other programs; only $native is built" >&2
  other=
fi
pid=
# Kept out of the tree, whose state the source package is made from.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if [ -n "$other" ]; then
  bash "$here/chroot_build.sh" "$suite" "$out-$other" "$other" >/dev/null 2>"$log" &
  pid=$!
fi
status=0
bash "$here/chroot_build.sh" "$suite" "$out" >/dev/null || status=1
if [ -n "$pid" ]; then
  if ! wait "$pid"; then
    cat "$log" >&2
    status=1
  fi
fi
exit "$status"
