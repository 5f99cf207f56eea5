#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Every manual page renders without warnings, and nestmark-cli's page
# describes exactly the options that its --help lists, each with the same
# short form and argument (both are written from cli/options.table).
# Usage: manual_test.sh NESTMARK_CLI MAN_DIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
cli=$1 dir=$2
need_tool man man-db

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for page in nestmark-cli nestmark-lsp nestmark; do
  file=$dir/$page.1.gz
  if ! MANWIDTH=80 man --warnings -l "$file" >"$tmp/$page.txt" 2>"$tmp/$page.err"; then
    fail "man -l $page failed: $(cat "$tmp/$page.err")"
  fi
  [ -s "$tmp/$page.err" ] && fail "$page(1) warnings: $(cat "$tmp/$page.err")"
  grep -q '^NAME' "$tmp/$page.txt" || fail "$page(1) has no NAME section"
  grep -qE "^ +$page +- " "$tmp/$page.txt" || fail "$page(1) NAME is not '$page - ...'"
  # mandoc's checks, style notes too, where mandoc is installed.
  if command -v mandoc >/dev/null; then
    lint=$(zcat "$file" | mandoc -Tlint 2>&1) || [ -n "$lint" ] ||
      lint="mandoc -Tlint failed"
    [ -z "$lint" ] || fail "$page(1): $lint"
  fi
done

# The tags of the OPTIONS section ("-o, --output=FILE"), against the options
# as --help shows them.
"$cli" --help | sed -nE 's/^(  -[^ ], |      )(--[^ ]+).*/\1\2/p' |
  sed 's/^ *//' | sort -u >"$tmp/help"
sed -n '/^OPTIONS$/,/^[A-Z]/p' "$tmp/nestmark-cli.txt" |
  sed -nE 's/^       ((-[^ ], )?--[^ ]+)$/\1/p' | sort -u >"$tmp/manual"
[ -s "$tmp/help" ] || fail "no options found in --help"
missing=$(comm -23 "$tmp/help" "$tmp/manual" | paste -sd ';' -)
extra=$(comm -13 "$tmp/help" "$tmp/manual" | paste -sd ';' -)
[ -z "$missing" ] || fail "options missing from nestmark-cli(1): $missing"
[ -z "$extra" ] || fail "nestmark-cli(1) has options that --help does not: $extra"

# The example, as man-db renders it: the source shown, listed by the
# command, gives the listing shown, line for line (as cat -A shows it).
indent='              '
sed -E -n '/^       The source ex.c$/,/^       gives +this +listing/p' "$tmp/nestmark-cli.txt" |
  grep "^$indent" | sed "s/^$indent//" >"$tmp/ex.c"
sed -E -n '/^       gives +this +listing/,/^       The +pieces +in +front/p' "$tmp/nestmark-cli.txt" |
  grep "^$indent" | sed "s/^$indent//" >"$tmp/shown"
[ -s "$tmp/ex.c" ] && [ -s "$tmp/shown" ] || fail "nestmark-cli(1) shows no example"
(cd "$tmp" && "$cli" ex.c | cat -A) >"$tmp/listed"
cmp -s "$tmp/shown" "$tmp/listed" ||
  fail "nestmark-cli(1) shows another listing than the command writes: $(diff "$tmp/shown" "$tmp/listed")"

# The sections the pages promise.
for section in 'LISTING FORMAT' 'BLOCK COMMENTS ACROSS FILES' 'EXIT STATUS' EXAMPLES COPYRIGHT; do
  grep -qx "$section" "$tmp/nestmark-cli.txt" || fail "nestmark-cli(1) lacks $section"
done
for page in nestmark nestmark-lsp; do
  for section in OPTIONS 'EXIT STATUS' COPYRIGHT; do
    grep -qx "$section" "$tmp/$page.txt" || fail "$page(1) lacks $section"
  done
done
finish
