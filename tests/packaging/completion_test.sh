#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The completion script loads into bash, completes nestmark-cli's options
# and their values, and knows exactly the options that --help lists.
# Usage: completion_test.sh COMPLETION_SCRIPT NESTMARK_CLI
set -uo pipefail
script=$(realpath "$1") cli=$2
helper=/usr/share/bash-completion/bash_completion
[ -r "$helper" ] || {
  echo "FAIL: $helper missing (package bash-completion; make setup installs it)" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/files/sub"
touch "$tmp/files/a.c" "$tmp/files/b.txt"
"$cli" --help >"$tmp/help"

cd "$tmp/files" && exec bash --norc --noprofile -s "$helper" "$script" "$tmp/help" <<'EOS'
. "$1"
. "$2"
help=$3
compopt() { :; }  # works only while bash itself completes
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

complete -p nestmark-cli 2>/dev/null | grep -q -- '-F _nestmark_cli' ||
  fail "no completion registered for nestmark-cli"

# Completes the end of LINE as bash would, splitting --name=value at '='.
complete_line() {
  local line=$1 w
  local -a parts words=()
  read -ra parts <<<"$line"
  [[ $line == *" " ]] && parts+=("")
  for w in "${parts[@]}"; do
    if [[ $w == --*=* ]]; then words+=("${w%%=*}" "=" "${w#*=}"); else words+=("$w"); fi
  done
  COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMPREPLY=()
  _nestmark_cli nestmark-cli "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
  local IFS=' '
  local -a sorted
  mapfile -t sorted < <(printf '%s\n' "${COMPREPLY[@]}" | sort)
  echo "${sorted[*]}"
}

# line, then | and the completions it gets, sorted
cases=(
  'nestmark-cli --o|--output='
  'nestmark-cli --ke|--keep-indent'
  'nestmark-cli -o |a.c b.txt sub'
  'nestmark-cli --output=b|b.txt'
  'nestmark-cli -s |'
  'nestmark-cli --spaces=|'
  'nestmark-cli |a.c sub'
  'nestmark-cli -k a.c s|sub'
  'nestmark-cli -- --o|'
  'nestmark-cli --line-ends |crlf lf'
  'nestmark-cli --line-ends=l|lf'
  'nestmark-cli --color=|always auto never'
  'nestmark-cli --color |a.c sub'
  'nestmark-cli --files-from |a.c b.txt sub'
)
for c in "${cases[@]}"; do
  line=${c%%|*} want=${c#*|}
  got=$(complete_line "$line")
  [ "$got" = "$want" ] || fail "'$line': got '$got', want '$want'"
done

# Every long option of --help, with a value where --help shows one.
all=$(complete_line "nestmark-cli --")
for opt in $(grep -oE -- '--[a-z][a-z-]*(\[?=)?' "$help" | sed 's/\[=$//' | sort -u); do
  [[ " $all " == *" $opt "* ]] || fail "'nestmark-cli --' lacks $opt"
done
for opt in $all; do
  grep -qE -- "${opt%=}([^a-z-]|$)" "$help" || fail "$opt is not in --help"
done
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
EOS
