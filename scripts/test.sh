#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Every test the project has: the main build's suite, then the checks that
# need builds of their own, each in a folder next to the main build.
set -euo pipefail
build=${1:-build}
jobs=$(nproc)
src=$(cd "$(dirname "$0")/.." && pwd)

# The project's own code builds without a warning.
cmake -S "$src" -B "$build" -DNESTMARK_WERROR=ON >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The engine, the CLI and their tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (the browser's and the review tools' tests,
# whose npm packages are in the main build, run once, above); any report
# fails the test that caused it.
asan="$build-asan"
cmake -S "$src" -B "$asan" -G Ninja -DNESTMARK_BUILD_UI=OFF \
  -DNESTMARK_SANITIZE=ON -DNESTMARK_WERROR=ON >/dev/null
cmake --build "$asan"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j "$jobs" -LE 'packaging|browser|review'

# The plain byte-by-byte scanners in place of the SSE2 ones: the same tests,
# and the same listing of a mixed corpus as the main build, byte for byte.
scalar="$build-scalar"
cmake -S "$src" -B "$scalar" -G Ninja -DNESTMARK_BUILD_UI=OFF \
  -DNESTMARK_SIMD=OFF -DNESTMARK_WERROR=ON >/dev/null
cmake --build "$scalar"
ctest --test-dir "$scalar" --output-on-failure -j "$jobs" -LE 'packaging|browser|review'
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# The project's own sources, the fuzz inputs, and all of them in one file
# several read blocks long, also with NUL and CR bytes, braces for brackets
# and Ctrl-Z near the end.
find "$src/engine" "$src/cli" "$src/ui" "$src/tests" "$src/bench" \
  "$src/fuzz" -type f | LC_ALL=C sort >"$corpus/files"
xargs cat <"$corpus/files" >"$corpus/all.c"
tr 'e' '\0' <"$corpus/all.c" >"$corpus/nul.c"
tr 'n' '\r' <"$corpus/all.c" >"$corpus/cr.c"
tr '()[]' '{}{}' <"$corpus/all.c" >"$corpus/braces.c"
tr 'Q' '\032' <"$corpus/all.c" >"$corpus/ctrl-z.c"
mapfile -t sources <"$corpus/files"
for opts in "" "-m . -s 2 -k" "--marker-code=10" "--marker-code=200 --line-ends=lf" \
  "--rules=c" "--rules=c -k -m ." "-n -s 1 --marker-code=10"; do
  # shellcheck disable=SC2086
  "$build/cli/nestmark-cli" $opts "${sources[@]}" "$corpus"/*.c \
    >"$corpus/listing.fast"
  # shellcheck disable=SC2086
  "$scalar/cli/nestmark-cli" $opts "${sources[@]}" "$corpus"/*.c \
    >"$corpus/listing.scalar"
  if ! cmp "$corpus/listing.fast" "$corpus/listing.scalar"; then
    echo "test.sh: the scalar build lists the corpus differently ($opts)" >&2
    exit 1
  fi
done

# Every fuzz seed and regression once, deterministically; exploring is for
# make fuzz.
bash "$src/scripts/fuzz.sh" replay "$build-fuzz"

# The packages as Debian's build daemons build them: the source package,
# then the binary packages with their tests on in a fresh chroot of this
# system's release made from the Build-Depends alone, built by a user
# without root or network, their autopkgtests, and lintian on the .dsc and
# the .changes; on this machine's architecture and, where it runs them, on
# a 32-bit one beside it (i386 on amd64), whose build goes on meanwhile.
bash "$src/scripts/package_checks.sh" host "$build-chroot"
