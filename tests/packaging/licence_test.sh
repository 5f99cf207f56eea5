#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Every file of the work tree says whose it is and under which licence, in
# an SPDX line of its own or, where it cannot carry one, in .reuse/dep5, as
# debian/copyright says.
# Usage: licence_test.sh SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
src=$1
need_tool reuse reuse
if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "licence_test.sh: $src is no git work tree; its build folders would count" >&2
  finish
fi
out=$(cd "$src" && reuse lint 2>&1) || fail "reuse lint: $(echo "$out" | grep -E '^\* |^#' | head -n 40)"
finish
