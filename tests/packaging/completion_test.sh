#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The completion of one shell loads, completes nestmark-cli's options and
# their values as that shell does, and knows exactly the options that --help
# lists.
# Usage: completion_test.sh bash|zsh|fish COMPLETION_SCRIPT NESTMARK_CLI
set -uo pipefail
. "$(dirname "$0")/lib.sh"
shell=$1 script=$(realpath "$2") cli=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
helper=/usr/share/bash-completion/bash_completion
need_tool "$shell" "$shell"
if [ "$shell" = bash ] && [ ! -r "$helper" ]; then
  fail "$helper missing (package bash-completion; make setup installs it)"
  finish
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/files/sub"
touch "$tmp/files/a.c" "$tmp/files/b.txt"
cd "$tmp/files" || exit 1

# Prints "LINE|COMPLETIONS" for each LINE, the completions sorted.
complete_lines() {
  case $shell in
    bash) bash --norc --noprofile -s "$helper" "$script" "$@" <<'EOS'
. "$1"
. "$2"
shift 2
compopt() { :; }  # works only while bash itself completes
complete -p nestmark-cli 2>/dev/null | grep -q -- '-F _nestmark_cli' ||
  echo "FAIL: no completion registered for nestmark-cli" >&2
for line; do
  # The words as bash splits them, --name=value at '='.
  read -ra parts <<<"$line"
  [[ $line == *" " ]] && parts+=("")
  words=()
  for w in "${parts[@]}"; do
    if [[ $w == --*=* ]]; then words+=("${w%%=*}" "=" "${w#*=}"); else words+=("$w"); fi
  done
  COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMPREPLY=()
  _nestmark_cli nestmark-cli "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
  # A newline inside one completion shows as ⏎, so that two values joined
  # into one word cannot pass for two words.
  echo "$line|$(printf '%s\n' "${COMPREPLY[@]//$'\n'/⏎}" | sort | tr '\n' ' ' | sed 's/ $//')"
done
EOS
      ;;
    zsh)
      mkdir -p "$tmp/fpath"
      cp "$script" "$tmp/fpath/"
      timeout 60 zsh -f "$here/zsh_complete.zsh" "$tmp/fpath" "$@"
      ;;
    fish) timeout 60 fish --no-config -c 'source $argv[1]
        for line in $argv[2..]
          set -l got (complete -C"$line" | cut -f1 | sort | string join " ")
          echo "$line|$got"
        end' "$script" "$@"
      ;;
  esac
}

# line, then | and the completions each shell gives
common=(
  'nestmark-cli --ke|--keep-indent'
  'nestmark-cli --line-n|--line-number'
  'nestmark-cli -s |'
  'nestmark-cli --spaces=|'
)
case $shell in
  bash) cases=("${common[@]}"
          'nestmark-cli -o |a.c b.txt sub'
          'nestmark-cli --o|--output='
          'nestmark-cli --output=b|b.txt'
          'nestmark-cli --warnings=|error'
          'nestmark-cli |a.c sub'
          'nestmark-cli -k a.c s|sub'
          'nestmark-cli -- --o|'
          'nestmark-cli --line-ends |crlf lf'
          'nestmark-cli --line-ends=l|lf'
          'nestmark-cli --color=|always auto never'
          'nestmark-cli --line-ends=|crlf lf'
          'nestmark-cli --rules=|c listing'
          'nestmark-cli --view-rules |c listing'
          'nestmark-cli --html |sub'
          'nestmark-cli --html=|sub'
          'nestmark-cli --color |a.c sub'
          'nestmark-cli --files-from |a.c b.txt sub') ;;
  zsh) cases=("${common[@]}"
         'nestmark-cli -o |a.c b.txt sub'
         'nestmark-cli --output=b|--output=b.txt'
         'nestmark-cli --o|--output'
         'nestmark-cli --warnings=|--warnings=error'
         'nestmark-cli |a.c sub'
         'nestmark-cli -k a.c s|sub'
         'nestmark-cli -- --o|'
         'nestmark-cli --line-ends=|--line-ends=crlf --line-ends=lf'
         'nestmark-cli --color=|--color=always --color=auto --color=never'
         'nestmark-cli --rules=|--rules=c --rules=listing'
         'nestmark-cli --html |sub'
         'nestmark-cli --files-from |a.c b.txt sub') ;;
  fish) cases=("${common[@]}"
          'nestmark-cli -o |a.c b.txt sub/'
          'nestmark-cli --output=b|--output=b.txt'
          'nestmark-cli --o|--output'
          'nestmark-cli --warnings=|--warnings=error'
          'nestmark-cli -k a.c s|sub/'
          'nestmark-cli --line-ends |crlf lf'
          'nestmark-cli --color=|--color=always --color=auto --color=never'
          'nestmark-cli --rules |c listing'
          'nestmark-cli -W|-W -Werror'
          'nestmark-cli --html |sub/') ;;
esac

lines=()
for c in "${cases[@]}"; do lines+=("${c%%|*}"); done
lines+=('nestmark-cli --')
complete_lines "${lines[@]}" >"$tmp/got"
for c in "${cases[@]}"; do
  line=${c%%|*} want=${c#*|}
  got=$(grep -F -x -- "$line|$want" "$tmp/got" || grep -F -- "$line|" "$tmp/got" | head -n 1)
  [ "$got" = "$line|$want" ] || fail "$shell '$line': got '${got#*|}', want '$want'"
done

# Every long option of --help, and no other, for "nestmark-cli --"; bash
# also ends those that take a value in --help with '=', as --help shows them.
all=$(grep -F -- 'nestmark-cli --|' "$tmp/got" | cut -d'|' -f2 | tr ' ' '\n' |
  grep -- '^--' | sort -u)
"$cli" --help | grep -oE -- '--[a-z][a-z-]*(\[?=)?' | sed 's/\[=$//' | sort -u >"$tmp/help"
if [ "$shell" != bash ]; then
  all=$(echo "$all" | sed 's/=$//' | sort -u)
  sed -i 's/=$//' "$tmp/help"
  sort -u -o "$tmp/help" "$tmp/help"
fi
missing=$(comm -23 "$tmp/help" <(echo "$all") | tr '\n' ' ')
extra=$(comm -13 "$tmp/help" <(echo "$all") | tr '\n' ' ')
[ -z "$missing" ] || fail "$shell completes no $missing"
[ -z "$extra" ] || fail "$shell completes $extra, which --help does not list"
finish
