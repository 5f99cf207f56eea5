#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# cmake --install into a fresh prefix: every file lands where the desktop
# and the shell look for it, and the installed programs run.
# Usage: install_test.sh BUILD_DIR VERSION WINDOW(0|1) ICON_SIZES(a,b,...)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 version=$2 window=$3 sizes=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  fail "cmake --install failed"
  finish
fi

while read -r f; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done < <(expected_files "$window" "$sizes")
stray=$(cd "$prefix" && find . -mindepth 1 -maxdepth 1 ! -name bin ! -name share)
[ -z "$stray" ] || fail "installed outside bin/ and share/: $stray"
[ -x "$prefix/bin/nestmark-cli" ] || fail "nestmark-cli is not executable"

# The installed command, found on PATH, lists a small source.
export PATH=$prefix/bin:$PATH
first=$(cd "$tmp" && nestmark-cli --version | head -n 1)
[ "$first" = "nestmark-cli (Nestmark) $version" ] || fail "--version says '$first'"
first=$(nestmark-lsp --version </dev/null | head -n 1)
[ "$first" = "nestmark-lsp (Nestmark) $version" ] || fail "nestmark-lsp --version says '$first'"
write_sample "$tmp"
expected_listing "$version" >"$tmp/expected"
(cd "$tmp" && nestmark-cli f.c >"$tmp/listing") || fail "nestmark-cli f.c failed"
cmp -s "$tmp/expected" "$tmp/listing" ||
  fail "listing differs: $(diff <(cat -A "$tmp/expected") <(cat -A "$tmp/listing"))"

# man finds the manual under the prefix, as man nestmark-cli does under /usr.
found=$(MANPATH=$prefix/share/man man -w nestmark-cli 2>&1)
[ "$found" = "$prefix/share/man/man1/nestmark-cli.1.gz" ] ||
  fail "man -w nestmark-cli: $found"
found=$(MANPATH=$prefix/share/man man -w nestmark-lsp 2>&1)
[ "$found" = "$prefix/share/man/man1/nestmark-lsp.1.gz" ] ||
  fail "man -w nestmark-lsp: $found"

# bash-completion loads the script on demand from the prefix's data folder.
loaded=$(XDG_DATA_DIRS=$prefix/share bash -c '. /usr/share/bash-completion/bash_completion &&
  __load_completion nestmark-cli && complete -p nestmark-cli' 2>&1)
[[ $loaded == *"-F _nestmark_cli nestmark-cli"* ]] ||
  fail "completion not loaded on demand: $loaded"
# zsh and fish find theirs in the vendor folders of the data folder.
loaded=$(zsh -f -c "fpath=($prefix/share/zsh/vendor-completions \$fpath)
  autoload -Uz compinit && compinit -u -D && print -r -- \$_comps[nestmark-cli]" 2>&1)
[ "$loaded" = _nestmark-cli ] || fail "zsh does not find _nestmark-cli: $loaded"
# (fish's own start-up files add the vendor folders; the user's stay out.)
loaded=$(HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_DIRS=$prefix/share \
  fish -c 'complete -C"nestmark-cli --ke"' 2>&1)
[[ $loaded == --keep-indent* ]] || fail "fish does not find its completion: $loaded"

# The window starts and keeps running until it is stopped.
if [ "$window" = 1 ]; then
  QT_QPA_PLATFORM=offscreen timeout 3 nestmark >"$tmp/window.log" 2>&1
  rc=$?
  [ "$rc" = 124 ] || fail "nestmark ended with $rc: $(cat "$tmp/window.log")"
fi
finish
