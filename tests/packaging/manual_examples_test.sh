#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Every command of nestmark-cli(1)'s EXAMPLES, as man-db renders it, run by
# bash in a git checkout of a small C tree: each succeeds, says nothing on
# standard error and does what its text says.
# Usage: manual_examples_test.sh NESTMARK_CLI MAN_DIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
cli=$(realpath "$1") dir=$2
need_tool man man-db
need_tool git git

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$cli" "$tmp/bin/nestmark-cli"

# Wide enough that no command is broken over two lines.
LC_ALL=C MANWIDTH=250 man -l "$dir/nestmark-cli.1.gz" 2>/dev/null |
  sed -n '/^EXAMPLES$/,/^[A-Z]/p' |
  sed -nE 's/^ {14}((nestmark-cli|git) .*)$/\1/p' >"$tmp/commands"
[ "$(wc -l <"$tmp/commands")" -ge 6 ] ||
  fail "nestmark-cli(1) shows too few examples: $(cat "$tmp/commands")"

# The tree: a C file beside the folder, so that a pattern the shell expands
# finds it alone; tests and generated code below src; all tracked.
make_tree() {
  mkdir -p "$1/src/test" "$1/src/gen" "$1/src/lib"
  printf 'int main(void) {\n  if (ready()) {\n    go();\n  }\n  return 0;\n}\n' >"$1/main.c"
  printf 'int a(void) {\n  return 1;\n}\n' >"$1/src/a.c"
  printf 'struct b {\n  int x;\n};\n' >"$1/src/lib/b.h"
  printf 'void t(void) {}\n' >"$1/src/test/t.c"
  printf 'void g(void) {}\n' >"$1/src/gen/g.c"
  git -C "$1" init -q &&
    git -C "$1" add . &&
    git -C "$1" -c user.name=t -c user.email=t@t commit -qm tree
}

# The headers of a listing, in order.
headers() { sed -n 's/^###########BEGIN OF FILE  \(.*\)\r\{0,1\}$/\1/p' "$1" | tr -d '\r'; }

n=0
while IFS= read -r command; do
  n=$((n + 1))
  work=$tmp/run$n
  mkdir "$work"
  make_tree "$work" || { fail "no git tree for: $command"; continue; }
  (cd "$work" && PATH=$tmp/bin:$PATH bash -c "set -o pipefail; $command" >"$tmp/out" 2>"$tmp/err")
  status=$?
  [ "$status" -eq 0 ] || fail "'$command' exits $status: $(cat "$tmp/err")"
  [ -s "$tmp/err" ] && fail "'$command' says: $(cat "$tmp/err")"
  case $command in
    *ls-files*)
      want=$(printf '%s\n' main.c src/a.c src/gen/g.c src/lib/b.h src/test/t.c)
      [ "$(headers "$work/listing.txt")" = "$want" ] ||
        fail "'$command' lists $(headers "$work/listing.txt" | paste -sd ' ')" ;;
    *exclude-dir*)
      [ "$(headers "$tmp/out")" = "$(printf '%s\n' src/a.c src/lib/b.h)" ] ||
        fail "'$command' lists $(headers "$tmp/out" | paste -sd ' ')"
      grep -q $'\r' "$tmp/out" && fail "'$command' writes CR" ;;
    *' -o listing.txt src')
      [ "$(headers "$work/listing.txt" | wc -l)" -eq 4 ] ||
        fail "'$command' lists $(headers "$work/listing.txt" | paste -sd ' ')"
      grep -q '^1\. {' "$work/listing.txt" || fail "'$command' uses another marker" ;;
    *' -n '*)
      [ "$(cat "$tmp/out")" = 4 ] || fail "'$command' prints '$(cat "$tmp/out")', not 4" ;;
    *--sarif=*)
      grep -q '"version": "2.1.0"' "$work/findings.sarif" ||
        fail "'$command' writes no SARIF log" ;;
    *'git show'*)
      [ "$(headers "$work/main.listing")" = - ] ||
        fail "'$command' gives no listing of standard input" ;;
  esac
done <"$tmp/commands"
finish
