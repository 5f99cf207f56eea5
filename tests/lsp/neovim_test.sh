#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Neovim from Debian, headless, with its built-in LSP client against
# nestmark-lsp.
#   neovim_test.sh SERVER [LINUX_FILE]
set -euo pipefail
export NESTMARK_LSP=$1
export NESTMARK_LINUX_FILE=${2:-}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# No user configuration, state or swap files of the machine's.
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state \
  XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
exec timeout 240 nvim --headless --clean -n -u NONE \
  -c "luafile $(dirname "$0")/neovim_test.lua"
