#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The packages' source is a commit's: an untracked file and an uncommitted
# change stay out of it, and the build says so.
# Usage: source_copy_test.sh SCRIPTS_DIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
scripts=$1
need_tool git git
. "$scripts/source_copy.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
git init -q "$tmp/tree"
(cd "$tmp/tree" && printf 'int a;\n' >a.c && printf 'kept\n' >b.txt &&
  git add a.c b.txt && git -c user.name=t -c user.email=t@t.invalid commit -qm one)
printf 'notes\n' >"$tmp/tree/my-notes.txt"
printf 'changed\n' >"$tmp/tree/b.txt"
copy_source_tree "$tmp/tree" "$tmp/copy" 2>"$tmp/err"
[ "$(ls -A "$tmp/copy" | tr '\n' ' ')" = "a.c b.txt " ] ||
  fail "the copy holds: $(ls -A "$tmp/copy" | tr '\n' ' ')"
[ "$(cat "$tmp/copy/b.txt")" = kept ] || fail "the copy holds an uncommitted change"
grep -q 'WARNING: the work tree has uncommitted changes' "$tmp/err" ||
  fail "no warning of the dirty tree: $(cat "$tmp/err")"
finish
