#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The window as a desktop session sees it, on an X server of its own: its
# caption, the application title on its task-bar button (the icon name), its
# icon, and a WM_CLASS that leads docks to its desktop entry. Without a
# display it says so and exits 1; --help and --version need none.
# Usage: window_test.sh NESTMARK DESKTOP_FILE VERSION
set -uo pipefail
. "$(dirname "$0")/lib.sh"
nestmark=$1 desktop=$2 version=$3
need_tool Xvfb xvfb
need_tool xprop x11-utils
need_tool xwininfo x11-utils

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# Without a display: the answers, and the refusal.
# arguments | DISPLAY | status | first line of stdout | stderr
cases=(
  '--help||0|Usage: nestmark [QT-OPTION]...|'
  '--version||0|nestmark (Nestmark) '"$version"'|'
  '||1||nestmark: cannot open the window: no display (DISPLAY is not set)'
  '|:65533|1||nestmark: cannot open the window: could not connect to display :65533'
)
for c in "${cases[@]}"; do
  IFS='|' read -r args display want_status want_out want_err <<<"$c"
  if [ -n "$display" ]; then export DISPLAY=$display; else unset DISPLAY; fi
  # shellcheck disable=SC2086
  timeout 10 "$nestmark" $args >"$tmp/out" 2>"$tmp/err"
  status=$?
  [ "$status" = "$want_status" ] || fail "nestmark $args (DISPLAY=$display): status $status, want $want_status"
  [ "$(head -n 1 "$tmp/out")" = "$want_out" ] || fail "nestmark $args: stdout '$(head -n 1 "$tmp/out")'"
  [ "$(cat "$tmp/err")" = "$want_err" ] || fail "nestmark $args: stderr '$(cat "$tmp/err")'"
done
grep -qx 'License MIT: <https://opensource.org/licenses/MIT>' <(env -u DISPLAY "$nestmark" --version) ||
  fail "--version names no licence"

# On a display.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"; finish; }
export DISPLAY=:$(cat "$tmp/display")
"$nestmark" >"$tmp/window.log" 2>&1 &
pids+=($!)
id=
for _ in $(seq 100); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"vizozoriv 1.0"/ { print $1; exit }')
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { fail "no window appeared: $(cat "$tmp/window.log")"; finish; }

prop() { xprop -id "$id" "$1" | sed 's/^[^=]*= //'; }
[ "$(prop WM_NAME)" = '"vizozoriv 1.0"' ] || fail "WM_NAME: $(prop WM_NAME)"
[ "$(prop _NET_WM_NAME)" = '"vizozoriv 1.0"' ] || fail "_NET_WM_NAME: $(prop _NET_WM_NAME)"
[ "$(prop _NET_WM_ICON_NAME)" = '"Nestmark"' ] ||
  fail "_NET_WM_ICON_NAME (the task-bar text): $(prop _NET_WM_ICON_NAME)"

# WM_CLASS is "instance", "class": the instance is the desktop id, the class
# the entry's StartupWMClass.
desktop_id=$(basename "$desktop" .desktop)
wm_class=$(grep -x 'StartupWMClass=.*' "$desktop" | cut -d= -f2)
[ "$(prop WM_CLASS)" = "\"$desktop_id\", \"$wm_class\"" ] ||
  fail "WM_CLASS $(prop WM_CLASS), desktop id $desktop_id, StartupWMClass '$wm_class'"

icons=$(xprop -id "$id" _NET_WM_ICON | grep -oE 'Icon \([0-9]+ x [0-9]+\)' | tr '\n' ' ')
for size in 16 32 48; do
  [[ $icons == *"($size x $size)"* ]] || fail "_NET_WM_ICON lacks ${size}x$size: '$icons'"
done
finish
