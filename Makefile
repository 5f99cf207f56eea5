# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# Entry points for people: everything else is CMake.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test package package-check-next fuzz bench view-defconfig clean

all: build

setup:
	@NESTMARK_BUILD=$(BUILD) bash scripts/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

run: build
	@bash scripts/run.sh $(BUILD)

test: build
	@bash scripts/test.sh $(BUILD)

# The Debian packages nestmark-cli and nestmark, built by dpkg-buildpackage
# from debian/ and put into $(BUILD)/.
package: setup
	@bash scripts/package.sh $(BUILD)

# The same chroot build, tests, autopkgtests and lint as make test runs, in
# a chroot of Debian's development release; into $(BUILD)-chroot-sid.
package-check-next: setup
	@bash scripts/package_checks.sh sid $(BUILD)-chroot-sid

# Fuzzes the engine for FUZZ_SECONDS (default half an hour) in a clang build
# of its own, $(BUILD)-fuzz; findings land in $(BUILD)-fuzz/findings/.
FUZZ_SECONDS ?= 1800
fuzz: setup
	@bash scripts/fuzz.sh $(FUZZ_SECONDS) $(BUILD)-fuzz

bench:
	@bash scripts/bench.sh

# The HTML view of a few Linux files under x86_64_defconfig, in
# $(BUILD)/view-defconfig: the README's picture is taken of it.
view-defconfig: build
	@BUILD=$(BUILD) bash scripts/view_defconfig.sh

clean:
	rm -rf $(BUILD)
