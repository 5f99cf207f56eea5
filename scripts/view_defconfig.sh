#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The HTML view of a few Linux files under x86_64_defconfig, for the
# README's picture: the branches the configuration rules out are dimmed.
# Writes FOLDER/index.html and a page per file (FOLDER: build/view-defconfig).
#   view_defconfig.sh [FOLDER]   (BUILD: the build folder, default build;
#   LINUX_TREE: an unpacked tree, else the Debian one is unpacked there)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
folder=$(realpath -m "${1:-$build/view-defconfig}")
cli=$(realpath "$build/cli/nestmark-cli")
if ! command -v flex >/dev/null || ! command -v bison >/dev/null ||
  [ ! -f /usr/src/linux-source-6.1.tar.xz ]; then
  bash scripts/setup.sh linux-source-6.1 flex bison
fi
tree=${LINUX_TREE:-$build/tree/linux-source-6.1}
if [ ! -d "$tree" ]; then
  mkdir -p "$build/tree"
  tar -xf /usr/src/linux-source-6.1.tar.xz -C "$build/tree"
fi
config=$(bash scripts/linux_defconfig.sh "$tree" "$build/defconfig")
cd "$tree"
"$cli" --html="$folder" -o /dev/null \
  --kconfig="$config" \
  kernel/sched/core.c kernel/fork.c mm/page_alloc.c init/main.c
echo "$folder/index.html"
