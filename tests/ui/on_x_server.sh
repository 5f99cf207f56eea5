#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Runs a command on an X server of its own (Xvfb, 800x600), with no window
# manager or with the one named, and exits with the command's status. The
# command finds the window manager's name in NESTMARK_TEST_WM.
# Usage: on_x_server.sh [--wm WINDOW-MANAGER] COMMAND [ARGUMENT]...
set -uo pipefail
wm=
if [ "${1:-}" = --wm ]; then
  wm=$2
  shift 2
fi
tmp=$(mktemp -d)
xvfb=
wm_pid=
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM WAYLAND_DISPLAY NESTMARK_TEST_WM

# -displayfd picks a free display, so that parallel runs never collide.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" \
  2>"$tmp/xvfb.log" &
xvfb=$!
# The number is whole once its line has ended.
for _ in $(seq 100); do
  [ "$(tail -c 1 "$tmp/display" 2>/dev/null)" = "" ] && [ -s "$tmp/display" ] &&
    break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "on_x_server.sh: Xvfb did not start: $(cat "$tmp/xvfb.log")" >&2
  exit 1
fi
export DISPLAY=:$(head -n 1 "$tmp/display")
# And the server takes clients, which a busy machine may delay.
for _ in $(seq 100); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.1
done

if [ -n "$wm" ]; then
  # A home of its own, so that no user's settings change how it places.
  mkdir "$tmp/home"
  # Up once it has announced itself on the root window; one that gave up
  # early (the display not yet ready to it) is started again.
  for _ in 1 2 3; do
    HOME=$tmp/home "$wm" >"$tmp/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
        break 2
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$wm_pid" 2>/dev/null && break
    wait "$wm_pid" 2>/dev/null
    wm_pid=
    sleep 0.5
  done
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
  then
    echo "on_x_server.sh: $wm did not start: $(cat "$tmp/wm.log")" >&2
    exit 1
  fi
  export NESTMARK_TEST_WM=$wm
fi
"$@"
