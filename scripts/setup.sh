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
  neovim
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
# The browser driver for the HTML view's tests, from npm, pinned by the
# committed lock file, into the build folder; again only when the lock moved.
install_browser_driver() {
  local src dest
  src=$(cd "$(dirname "$0")/.." && pwd)/tests/browser
  dest=${NESTMARK_BUILD:-build}/browser-driver
  if cmp -s "$src/package-lock.json" "$dest/node_modules/.nestmark-lock" 2>/dev/null; then
    return 0
  fi
  mkdir -p "$dest"
  cp "$src/package.json" "$src/package-lock.json" "$dest/"
  echo "Installing the browser driver into $dest" >&2
  (cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null)
  cp "$src/package-lock.json" "$dest/node_modules/.nestmark-lock"
}

# The SARIF multitool that validates the SARIF logs in the tests, the same
# way, into the build folder.
install_sarif_multitool() {
  local src dest
  src=$(cd "$(dirname "$0")/.." && pwd)/tests/sarif
  dest=${NESTMARK_BUILD:-build}/sarif-multitool
  if cmp -s "$src/package-lock.json" "$dest/node_modules/.nestmark-lock" 2>/dev/null; then
    return 0
  fi
  mkdir -p "$dest"
  cp "$src/package.json" "$src/package-lock.json" "$dest/"
  echo "Installing the SARIF multitool into $dest" >&2
  (cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error </dev/null)
  # What its own install script would do, without running scripts.
  chmod u+x "$dest/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
  cp "$src/package-lock.json" "$dest/node_modules/.nestmark-lock"
}

if [ "${#missing[@]}" -eq 0 ]; then
  install_browser_driver
  install_sarif_multitool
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
install_browser_driver
install_sarif_multitool
