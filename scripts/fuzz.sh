#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Builds the fuzz target with clang and runs it.
#   scripts/fuzz.sh [SECONDS [BUILD_DIR]]
# SECONDS defaults to 60, BUILD_DIR to build-fuzz. New inputs the fuzzer
# finds interesting are kept in BUILD_DIR/corpus (so later runs go on from
# there), the seeds in fuzz/corpus are only read, and a failing input is
# written to BUILD_DIR/findings/. Exits non-zero on a finding.
set -euo pipefail
seconds=${1:-60}
build=${2:-build-fuzz}
src=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DNESTMARK_FUZZ=ON \
    -DNESTMARK_BUILD_UI=OFF -DNESTMARK_BUILD_TESTS=OFF
fi
cmake --build "$build" --target listing_fuzzer

mkdir -p "$build/corpus" "$build/findings"
"$build/fuzz/listing_fuzzer" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
  -dict="$src/fuzz/nestmark.dict" -artifact_prefix="$build/findings/" \
  "$build/corpus" "$src/fuzz/corpus"
