#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Unpacks a fixed sample of the Linux 6.1 sources (Debian's linux-source-6.1,
# which scripts/setup.sh installs) into DEST once; later runs reuse it.
set -euo pipefail
dest=$1
tarball=/usr/src/linux-source-6.1.tar.xz
files=(
  kernel/sched/core.c kernel/fork.c kernel/printk/printk.c init/main.c
  mm/page_alloc.c fs/namei.c fs/ext4/super.c net/ipv4/tcp.c net/core/dev.c
  lib/vsprintf.c lib/zstd/compress/zstd_compress.c include/linux/sched.h
  include/linux/compiler.h include/uapi/linux/perf_event.h
  arch/x86/kernel/cpu/common.c arch/x86/include/asm/processor.h
  arch/arm64/kernel/setup.c drivers/net/ethernet/realtek/8139too.c
  drivers/net/ethernet/sfc/falcon/falcon_boards.c drivers/tty/vt/vt.c
  drivers/base/core.c drivers/gpu/drm/drm_edid.c block/blk-core.c
  security/selinux/hooks.c crypto/api.c ipc/sem.c scripts/kconfig/confdata.c
  tools/perf/builtin-top.c sound/core/pcm_native.c virt/kvm/kvm_main.c
)
[ -f "$dest/.complete" ] && exit 0
if [ ! -f "$tarball" ]; then
  echo "$tarball is missing: run scripts/setup.sh (package linux-source-6.1)" >&2
  exit 1
fi
rm -rf "$dest"
mkdir -p "$dest"
tar -xJf "$tarball" -C "$dest" "${files[@]/#/linux-source-6.1/}"
printf '%s\n' "${files[@]}" >"$dest/files.list"
touch "$dest/.complete"
