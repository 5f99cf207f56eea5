# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Completes command lines in an interactive zsh, as a user's Tab would, and
# prints each LINE with the completions it gets: "LINE|WORD WORD...", sorted.
# Usage: zsh -f zsh_complete.zsh FPATH_DIR LINE...
zmodload zsh/zpty
dir=$1
shift

# Reads what the shell writes until MARK shows. The marks are printed by
# arithmetic, so that the echo of the command that prints one never matches.
read_until() {
  buf=
  while zpty -r z chunk; do
    buf+=$chunk
    [[ $buf == *$1* ]] && break
  done
}
sync_shell() {
  zpty -w z 'print DONE_$((6*7))'
  read_until DONE_42
}

zpty z zsh -f -i
zpty -w z "PS1=''; fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D"
# compadd as usual, and each match it adds printed on a line of its own.
# Calls that only ask for matches (-O, -A, -D) are left alone.
zpty -w z 'compadd() {
  if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi
  local -a hits; local h
  builtin compadd -O hits "$@"; builtin compadd "$@"
  for h in $hits; do print -r -- $'"'"'\n'"'"'"HIT:$IPREFIX$h"; done
}'
# Tab completes, then says that it is done; no key may be typed ahead of
# that, or zsh cuts the completion short.
zpty -w z 'tab() { zle complete-word; print -r -- $'"'"'\n'"'"'TAB_$((6*7)) }
  zle -N tab; bindkey "^I" tab'
sync_shell
for line in "$@"; do
  zpty -w -n z "$line"$'\t'
  read_until TAB_42
  # Ctrl-U clears whatever the completion put on the line.
  completed=$buf
  zpty -w -n z $'\C-u'
  sync_shell
  buf=$completed
  out=("${(@f)${buf//$'\r'/}}")
  hits=(${(ou)${(M)out:#HIT:*}#HIT:})
  print -r -- "$line|${(j: :)hits}"
done
zpty -d z
