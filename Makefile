# The two commands a user needs are `make run` and `make test`; both install
# what is missing first.  Everything else is a thin wrapper around the CMake
# presets in CMakePresets.json.

BUILD_DEPS := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev \
              libbenchmark-dev libpng-dev libsdl2-dev
TEST_DEPS  := xvfb xauth xdotool x11-utils imagemagick \
              desktop-file-utils man-db lintian dpkg-dev valgrind

# The peers the benchmarks compare the kit with, and the X server the SDL
# display is timed on.
BENCH_DEPS := libbenchmark-dev libasio-dev libglib2.0-dev qtbase5-dev xvfb xdotool

PRESET ?= default
BUILD  := build/$(PRESET)

.PHONY: all run test build configure deps test-deps asan tsan bench clean

all: build

deps:
	@./tools/ensure-deps.sh $(BUILD_DEPS)

test-deps:
	@./tools/ensure-deps.sh $(TEST_DEPS)

$(BUILD)/build.ninja:
	cmake --preset $(PRESET)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

run: build
	@./tools/run.sh $(BUILD)/bin

test: deps test-deps
	@$(MAKE) --no-print-directory build
	ctest --preset $(PRESET)

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

tsan:
	@$(MAKE) --no-print-directory test PRESET=tsan

# Configures again so that peers installed since the last configure are found.
bench: deps
	@./tools/ensure-deps.sh $(BENCH_DEPS)
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --target curves-bench
	@./bench/run.sh $(BUILD)

# The fuzzers of tests/fuzz, built by clang++ in build/fuzz; each runs for
# FUZZ_TIME seconds (docs/reliability.md: running them longer).
FUZZ_DEPS := clang libclang-rt-14-dev
FUZZ_TIME ?= 30

fuzz: deps
	@./tools/ensure-deps.sh $(FUZZ_DEPS)
	@test -f build/fuzz/build.ninja || cmake --preset fuzz
	cmake --build --preset fuzz
	@./tests/fuzz/run.sh build/fuzz $(FUZZ_TIME)

# SOAK_RUNS random scripted runs (tests/reliability) in the PRESET's build,
# from CURVES_SEED when it is set.
SOAK_RUNS ?= 5000

soak: deps
	@$(MAKE) --no-print-directory build
	CURVES_RUNS=$(SOAK_RUNS) CURVES_TEST_WATCHDOG=86400 $(if $(filter asan tsan,$(PRESET)),CURVES_TEST_SLOW=1) \
	  $(BUILD)/bin/reliability_random_test --gtest_filter='RandomRuns.EndCleanly*'

.PHONY: fuzz soak

# The Debian package, built in a release tree of its own and checked with
# lintian (tools/package.sh); the .deb lands in build/package/.
PACKAGE_DEPS := dpkg-dev lintian desktop-file-utils man-db

package: deps
	@./tools/ensure-deps.sh $(PACKAGE_DEPS)
	@./tools/package.sh build/package

# Draws the figures of docs/gallery/ and their list, docs/gallery.md, again.
gallery: build
	@./tools/gallery.sh $(BUILD)/bin docs

.PHONY: package gallery

clean:
	rm -rf build
