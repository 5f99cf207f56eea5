#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Every test the project has: the main build's suite, then the checks that
# need builds of their own, each in a folder next to the main build.
set -euo pipefail
build=${1:-build}
jobs=$(nproc)
src=$(cd "$(dirname "$0")/.." && pwd)

ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The engine, the CLI and their tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (the browser's tests run once, above); any
# report fails the test that caused it.
asan="$build-asan"
cmake -S "$src" -B "$asan" -G Ninja -DNESTMARK_BUILD_UI=OFF \
  -DNESTMARK_SANITIZE=ON >/dev/null
cmake --build "$asan"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" -LE 'packaging|browser'

# A minute of fuzzing from the seed corpus.
bash "$src/scripts/fuzz.sh" 60 "$build-fuzz"
