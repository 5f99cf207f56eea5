#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Builds the fuzz target with clang and runs it.
#   scripts/fuzz.sh [SECONDS [BUILD_DIR]]   explore for SECONDS (default 60)
#   scripts/fuzz.sh replay [BUILD_DIR]      run every seed and regression once
# BUILD_DIR defaults to build-fuzz. Exploring keeps the new inputs the fuzzer
# finds interesting in BUILD_DIR/corpus (so later runs go on from there),
# only reads the seeds in fuzz/corpus and the regressions in
# fuzz/regressions, and writes a failing input to BUILD_DIR/findings/ (add it
# to fuzz/regressions once it is mended). Replaying is deterministic: the
# same inputs, each once, in the same order. Exits non-zero on a finding.
set -euo pipefail
mode=${1:-60}
build=${2:-build-fuzz}
src=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DNESTMARK_FUZZ=ON \
    -DNESTMARK_BUILD_UI=OFF -DNESTMARK_BUILD_TESTS=OFF
fi
cmake --build "$build" --target listing_fuzzer

if [ "$mode" = replay ]; then
  # Files as arguments: libFuzzer runs each of them once and nothing else.
  mapfile -t inputs < <(find "$src/fuzz/corpus" "$src/fuzz/regressions" \
    -type f | LC_ALL=C sort)
  "$build/fuzz/listing_fuzzer" -timeout=60 -rss_limit_mb=2048 "${inputs[@]}"
  exit
fi

mkdir -p "$build/corpus" "$build/findings"
"$build/fuzz/listing_fuzzer" -max_total_time="$mode" -timeout=10 \
  -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
  -dict="$src/fuzz/nestmark.dict" -artifact_prefix="$build/findings/" \
  "$build/corpus" "$src/fuzz/corpus" "$src/fuzz/regressions"
