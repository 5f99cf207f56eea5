#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Builds the packages as Debian's build daemons do: the source package from
# the tree, then the binary packages from it, with their tests on, in a
# fresh chroot of SUITE that holds only build-essential and the declared
# Build-Depends (mmdebstrap from Debian's archive). The packages' own tests
# (debian/tests) then run by autopkgtest in the same chroot, and lintian
# looks at the .dsc and the .changes (--pedantic --info), run from the
# chroot for any suite but the host's.
# The build runs as a user of its own, without root and with no network, as
# a build daemon's does; only fetching the Build-Depends has both.
# Usage: chroot_build.sh SUITE OUT_DIR [ARCH]
# (SUITE "host": this system's release; ARCH: a Debian architecture whose
# programs this machine runs, such as i386 on amd64; default this machine's)
# OUT_DIR gets the source package, the .debs, the .changes, build.log and
# lintian.txt.
set -euo pipefail
. "$(dirname "$0")/source_copy.sh"
suite=$1
arch=${3:-$(dpkg --print-architecture)}
if [ "$suite" = host ]; then suite=$(. /etc/os-release && echo "$VERSION_CODENAME"); fi
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
mirror=${NESTMARK_MIRROR:-http://deb.debian.org/debian}

rm -rf "${out:?}"/*
# The source package.
copy=$out/source/nestmark
copy_source_tree "$src" "$copy"
(cd "$out/source" && dpkg-source --build nestmark >/dev/null)
mv "$out"/source/*.dsc "$out"/source/*.tar.* "$out/"
rm -rf "$out/source"
dsc=$(cd "$out" && ls ./*.dsc)
dsc=${dsc#./}

host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
lint_inside=0
[ "$suite" = "$host_suite" ] || lint_inside=1
extra=autopkgtest
[ "$lint_inside" = 0 ] || extra=$extra,lintian

# Inside the chroot: unpack, fetch exactly the Build-Depends, build with the
# tests on, run the autopkgtests against the packages just built, and (for
# a suite not the host's) lint with that suite's lintian.
cat >"$out/inside.sh" <<'EOF'
set -eu
cd /build
apt-get build-dep -y -q "./$(ls ./*.dsc)" >/dev/null
# The build user, as a build daemon's: no root, no network, a home that
# is not writable.
echo 'builder:x:2000:2000:build user:/nonexistent:/bin/sh' >>/etc/passwd
echo 'builder:x:2000:' >>/etc/group
mkdir -p /build/src-parent
chown builder:builder /build/src-parent
cp ./*.dsc ./*.tar.* /build/src-parent/
chown builder:builder /build/src-parent/*
jobs=$(nproc)
unshare --net -- runuser -u builder -- sh -c '
  set -eu
  cd /build/src-parent
  dpkg-source -x ./*.dsc src >/dev/null
  cd src
  DEB_BUILD_OPTIONS="parallel='"$jobs"'" dpkg-buildpackage -us -uc -b >../build.log 2>&1
' || { tail -n 60 /build/src-parent/build.log; echo "the build failed: build.log" >&2; exit 1; }
mv /build/src-parent/build.log /build/src-parent/*.deb /build/src-parent/*.changes \
  /build/src-parent/*.buildinfo /build/
mv /build/src-parent/src /build/src
cd /build
# The built packages and their tests, in this very root.
autopkgtest --no-built-binaries ./*.deb ./src -- null >/build/autopkgtest.log 2>&1 ||
  { tail -n 60 /build/autopkgtest.log; echo "autopkgtest failed: autopkgtest.log" >&2; exit 1; }
if [ "$LINT" = 1 ]; then
  lintian -E --pedantic --info ./*.dsc ./*.changes >/build/lintian.txt 2>&1 || true
fi
EOF

tool_log=$out/mmdebstrap.log
# The archive's signatures are checked as always; the development release's
# Release file also carries an end date, which a mirror that lags behind the
# clock may have passed, and that alone does not stop the build.
LINT=$lint_inside mmdebstrap --quiet --variant=buildd --include="$extra" \
  --architectures="$arch" \
  --aptopt='Acquire::Check-Valid-Until "false"' \
  --customize-hook="mkdir -p \"\$1/build\"" \
  --customize-hook="copy-in $out/$dsc $(cd "$out" && ls ./*.tar.* | sed "s|^\./|$out/|") $out/inside.sh /build" \
  --customize-hook="chroot \"\$1\" env LINT=$lint_inside sh /build/inside.sh" \
  --customize-hook="sync-out /build $out/chroot" \
  "$suite" /dev/null "$mirror" >"$tool_log" 2>&1 || {
  tail -n 60 "$tool_log" >&2
  echo "chroot_build.sh: the build in a $suite chroot failed; see $tool_log" >&2
  exit 1
}
mv "$out"/chroot/*.deb "$out"/chroot/*.changes "$out"/chroot/*.buildinfo \
  "$out"/chroot/build.log "$out"/chroot/autopkgtest.log "$out/"
if [ "$lint_inside" = 1 ]; then
  mv "$out/chroot/lintian.txt" "$out/"
else
  (cd "$out" && lintian -E --pedantic --info ./*.dsc ./*.changes >lintian.txt 2>&1) || true
fi
# Only lintian's findings: not its note on running as root.
sed -i '/^running with root privileges is not recommended!$/d' "$out/lintian.txt"
rm -rf "$out/chroot" "$out/inside.sh"
cat "$out/lintian.txt"
# On this system's release, errors and warnings fail the build; on another
# (the development release, whose lintian moves ahead of the packages) they
# are told. Pedantic and informational tags are shown.
if grep -qE '^[EW]: ' "$out/lintian.txt"; then
  if [ "$lint_inside" = 0 ]; then
    cat "$out/lintian.txt" >&2
    echo "chroot_build.sh: lintian reports errors or warnings for $suite" >&2
    exit 1
  fi
  echo "chroot_build.sh: lintian of $suite reports:" >&2
  grep -E '^[EW]: ' "$out/lintian.txt" | sort -u >&2
fi
