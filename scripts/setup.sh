#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing Nestmark needs.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation fonts-wine
  dpkg-dev file librsvg2-bin desktop-file-utils appstream
  man-db groff-base mandoc bash-completion zsh fish git pre-commit
  debhelper lintian devscripts xvfb x11-utils openbox icewm
  mmdebstrap autopkgtest arch-test reuse
  clang-14 libclang-rt-14-dev
  nlohmann-json3-dev libsimdjson-dev
  chromium linux-source-6.1
  neovim unifdef
  # make x86_64_defconfig in a copy of the Linux tree, for the benches
  flex bison
)
# The HTML view's tests drive Chromium from Node.js; a Node.js from
# elsewhere (with its own npm) will do.
if ! command -v node >/dev/null; then packages+=(nodejs); fi
if ! command -v npm >/dev/null; then packages+=(npm); fi
if [ "$#" -gt 0 ]; then packages+=("$@"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm packages that tests drive, each pinned by a committed lock file under
# tests/FOLDER, installed into the build folder's NAME; again only when the
# lock moved. Install scripts are not run.
install_npm_locked() {
  local folder=$1 name=$2 src dest
  src=$(cd "$(dirname "$0")/.." && pwd)/tests/$folder
  dest=${NESTMARK_BUILD:-build}/$name
  if cmp -s "$src/package-lock.json" "$dest/node_modules/.nestmark-lock" 2>/dev/null; then
    return 0
  fi
  mkdir -p "$dest"
  cp "$src/package.json" "$src/package-lock.json" "$dest/"
  echo "Installing $folder's npm packages into $dest" >&2
  (cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null)
  if [ "$name" = sarif-multitool ]; then
    # What the multitool's own install script would do.
    chmod u+x "$dest/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
  fi
  cp "$src/package-lock.json" "$dest/node_modules/.nestmark-lock"
}
# The browser driver for the HTML view's tests, and the SARIF multitool
# that validates the SARIF logs.
install_npm_packages() {
  install_npm_locked browser browser-driver
  install_npm_locked sarif sarif-multitool
}

if [ "${#missing[@]}" -eq 0 ]; then
  install_npm_packages
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt-get (a second build on the same machine) rather than
# failing on its lock.
lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock[@]}" update -qq
"${sudo[@]}" apt-get "${lock[@]}" install -y -qq --no-install-recommends \
  "${missing[@]}" </dev/null
install_npm_packages
