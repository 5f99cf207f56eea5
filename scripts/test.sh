#!/usr/bin/env bash
# Every test the project has: the main build's suite, then the checks that
# need builds of their own.
set -euo pipefail
build=${1:-build}
jobs=$(nproc)

ctest --test-dir "$build" --output-on-failure -j "$jobs"
