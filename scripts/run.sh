#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Starts the window when it is built; otherwise shows what the CLI does on
# the project's own sources.
set -euo pipefail
build=${1:-build}
if [ -x "$build/ui/nestmark" ]; then
  exec "$build/ui/nestmark"
fi
"$build/cli/nestmark-cli" --help
echo
"$build/cli/nestmark-cli" engine/include/engine/block_state.h | head -60
