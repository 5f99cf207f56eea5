#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Runs a command on an X server of its own (Xvfb, no window manager) and
# exits with the command's status.
# Usage: on_x_server.sh COMMAND [ARGUMENT]...
set -uo pipefail
tmp=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# -displayfd picks a free display, so that parallel runs never collide.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" \
  2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
if [ ! -s "$tmp/display" ]; then
  echo "on_x_server.sh: Xvfb did not start: $(cat "$tmp/xvfb.log")" >&2
  exit 1
fi
DISPLAY=:$(cat "$tmp/display") "$@"
