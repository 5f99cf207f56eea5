#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang and runs them.
#   scripts/fuzz.sh [SECONDS [BUILD_DIR]]   explore for SECONDS (default 60)
#   scripts/fuzz.sh replay [BUILD_DIR]      run every seed and regression once
# BUILD_DIR defaults to build-fuzz. Three targets: listing_fuzzer (the
# engine; seeds in fuzz/corpus, regressions in fuzz/regressions),
# lsp_edit_fuzzer (incremental edits in the language server; seeds in
# fuzz/lsp-corpus, regressions in fuzz/lsp-regressions) and
# lsp_client_fuzzer (a hostile client's byte stream; seeds in
# fuzz/lsp-client-corpus, regressions in fuzz/lsp-client-regressions, its
# own dictionary fuzz/lsp-client.dict). Exploring gives each target a third
# of the time, keeps the new inputs the fuzzer finds interesting in
# BUILD_DIR/corpus/TARGET (so later runs go on from there), only reads the
# seeds and regressions, and writes a failing input to BUILD_DIR/findings/
# (add it to the target's regressions once it is mended). Replaying is
# deterministic: the same inputs, each once, in the same order. Exits
# non-zero on a finding.
set -euo pipefail
mode=${1:-60}
build=${2:-build-fuzz}
src=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DNESTMARK_FUZZ=ON \
    -DNESTMARK_BUILD_UI=OFF -DNESTMARK_BUILD_TESTS=OFF
fi
cmake --build "$build" --target listing_fuzzer lsp_edit_fuzzer \
  lsp_client_fuzzer

# target seeds regressions dictionary
targets=("listing_fuzzer corpus regressions nestmark.dict"
  "lsp_edit_fuzzer lsp-corpus lsp-regressions nestmark.dict"
  "lsp_client_fuzzer lsp-client-corpus lsp-client-regressions lsp-client.dict")

if [ "$mode" = replay ]; then
  for t in "${targets[@]}"; do
    read -r name seeds regressions _ <<<"$t"
    # Files as arguments: libFuzzer runs each of them once and nothing else.
    mapfile -t inputs < <(find "$src/fuzz/$seeds" "$src/fuzz/$regressions" \
      -type f 2>/dev/null | LC_ALL=C sort)
    "$build/fuzz/$name" -timeout=60 -rss_limit_mb=2048 "${inputs[@]}"
  done
  exit
fi

mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  read -r name seeds regressions dict <<<"$t"
  mkdir -p "$build/corpus/$name" "$src/fuzz/$regressions"
  "$build/fuzz/$name" -max_total_time=$(((mode + 2) / 3)) -timeout=10 \
    -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -dict="$src/fuzz/$dict" -artifact_prefix="$build/findings/" \
    "$build/corpus/$name" "$src/fuzz/$seeds" "$src/fuzz/$regressions"
done
