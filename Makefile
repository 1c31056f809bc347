# The two commands a user needs are `make run` and `make test`; both install
# what is missing first.  Everything else is a thin wrapper around the CMake
# presets in CMakePresets.json.
#
# Each target installs the Debian packages of its lists below, without their
# Recommends (tools/ensure-deps.sh), unless SKIP_DEPS is set: a package any
# target uses is named here.

# What the programs and the kit need to build: the same packages as the
# Build-Depends of debian/control (debhelper and the tests' aside), which a
# test checks.
PROGRAM_DEPS := cmake ninja-build g++ pkg-config libpng-dev libwebp-dev libsdl2-dev

# Configuring the tree needs GoogleTest and Google Benchmark too, since the
# default preset builds the tests and the benchmarks.  The tests' part is
# also what debian/control's Build-Depends mark <!nocheck>.
CHECK_DEPS := libgtest-dev libgmock-dev
BUILD_DEPS := $(PROGRAM_DEPS) $(CHECK_DEPS) libbenchmark-dev

# What the programs need when they run, beyond the libraries the build
# links: libdecor's plugin, which draws the title bar and the close box of a
# window on a Wayland compositor that draws none (weston, GNOME), and which
# Debian's libdecor only recommends.
RUN_DEPS := libdecor-0-plugin-1-cairo

# What the tests drive: a real X server for the window tests, a window
# manager (openbox) for the tests of placement, xdotool to press and close,
# real Wayland compositors (sway and weston, headless) with wayvnc for a
# pointer and a keyboard and grim for captures, ImageMagick and librsvg to
# compare figures and measure icons, valgrind for the memcheck runs, and the
# desktop and packaging tools the install tests use (appstream's validator,
# DEB_DEPS for the source package, and libwebp's headers for the kit's find
# module of it).
TEST_DEPS  := xvfb openbox xdotool sway wayvnc grim weston imagemagick librsvg2-bin valgrind appstream \
              desktop-file-utils man-db lintian dpkg-dev debhelper build-essential libwebp-dev

# The peers the benchmarks compare the kit with, the X server the SDL
# display is timed on, and valgrind, whose callgrind counts the
# instructions of a dot (bench/instructions.sh).
BENCH_DEPS := libasio-dev libglib2.0-dev qtbase5-dev xvfb xdotool valgrind

# clang and its libFuzzer runtime.
FUZZ_DEPS := clang libclang-rt-14-dev

# The package tools (tools/package.sh) and lintian's checks.
PACKAGE_DEPS := dpkg-dev lintian desktop-file-utils man-db

# The source package's build (tools/deb.sh): debhelper, which provides
# debian/control's debhelper-compat, dpkg-buildpackage, which also wants
# build-essential installed, and lintian.
DEB_DEPS := debhelper build-essential dpkg-dev lintian

# The screenshot of a real window (tools/gallery.sh): Xvfb with a window
# manager, xdotool to find the window and press in it, and ImageMagick's
# import to take it with its frame.
GALLERY_DEPS := xvfb openbox xdotool imagemagick

# A minimal Debian root and the keys that check its packages.
FRESH_DEPS := debootstrap debian-archive-keyring gpgv

# The formatter and the linter of the C++ (.clang-format, .clang-tidy).
LINT_DEPS := clang-format clang-tidy

# Node and npm, for the page server (web/serve.mjs) and the browser tests:
# Debian's nodejs and npm come along only where no npm is installed yet,
# since a machine may have a Node of its own.
NODE_DEPS := $(if $(shell command -v npm),,nodejs npm)

# The web build (Emscripten from Debian, whose tools run on Node), curl and
# dpkg-source for the source of libwebp it compiles (tools/webp-source.sh),
# and the browser its tests drive.
WEB_DEPS := emscripten node-acorn curl dpkg-dev chromium $(NODE_DEPS)

PRESET ?= default
BUILD  := build/$(PRESET)
# The programs, as cmake/Programs.cmake names them, one curves_program( a
# line (the configure step checks that this reading agrees with CMake's).
PROGRAMS := $(shell sed -n 's/^curves_program(\([^ )]*\).*/\1/p' cmake/Programs.cmake)

# Touched each time ensure-deps installs something, so that the next build
# configures again and finds what is new (valgrind, the benchmark peers).
# SKIP_DEPS=1 leaves the check of the Debian packages out, on a system
# without apt or whose packages come another way: the lists above say what
# each target needs.
DEPS_STAMP := build/deps-installed
ifeq ($(SKIP_DEPS),)
ENSURE := ./tools/ensure-deps.sh --stamp $(DEPS_STAMP)
else
ENSURE := :
endif

# The pages (web/), the modules they ship and their server's
# (web/package-lock.json, into web/node_modules, where web/serve.mjs and the
# web build find them) and the browser tests' modules
# (tests/web/package-lock.json).  A sanitizer's build has no browser or
# server tests (tests/web/CMakeLists.txt), so `make test` there needs
# none of them.
WEB_SITE    := build/web
WEB_MODULES := build/web-tests
WEB_NODE_MODULES := web/node_modules/.package-lock.json
WEB_TESTS   := $(if $(filter asan tsan ci-asan ci-tsan,$(PRESET)),,yes)
PORT ?= 8000

.PHONY: all run test build configure deps test-deps asan tsan bench clean web web-build web-deps

all: build

deps:
	@$(ENSURE) $(BUILD_DEPS)

test-deps:
	@$(ENSURE) $(TEST_DEPS)

# What CMake says on its standard output (the compilers and libraries it
# found) goes to a log that is shown when it fails; warnings and errors show.
$(BUILD)/build.ninja: $(wildcard $(DEPS_STAMP))
	@echo "curves: configuring $(BUILD) (cmake --preset $(PRESET))"
	@mkdir -p build
	@cmake --preset $(PRESET) > build/configure-$(PRESET).log || { cat build/configure-$(PRESET).log; exit 1; }

configure: deps
	@$(MAKE) --no-print-directory -s $(BUILD)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

# Only the programs and the tools their build runs, quietly: compiler
# warnings and errors still show, once the build ends.  PROGRAM picks the
# program to open (tools/run.sh; the first of PROGRAMS when it is unset).
run: deps
	@$(ENSURE) $(RUN_DEPS)
	@$(MAKE) --no-print-directory -s $(BUILD)/build.ninja
	@echo "curves: building $(PROGRAMS) in $(BUILD)"
	@out=$$(cmake --build --preset $(PRESET) --target $(PROGRAMS) -- --quiet 2>&1) || { echo "$$out"; exit 1; }; \
	  [ -z "$$out" ] || printf '%s\n' "$$out" | grep -v '^ninja: no work to do\.$$' || true
	@./tools/run.sh $(BUILD)/bin $(PROGRAM)

test:
	@$(ENSURE) $(BUILD_DEPS) $(RUN_DEPS) $(TEST_DEPS) $(if $(WEB_TESTS),$(WEB_DEPS))
	$(if $(WEB_TESTS),@$(MAKE) --no-print-directory web-build $(WEB_MODULES)/node_modules/.package-lock.json $(WEB_NODE_MODULES))
	@$(MAKE) --no-print-directory build
	ctest --preset $(PRESET)

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

tsan:
	@$(MAKE) --no-print-directory test PRESET=tsan

# Configures again so that peers installed since the last configure are
# found, and says which are missing.  The browser's figure needs the pages
# and the browser tests' modules.
bench:
	@$(ENSURE) $(BUILD_DEPS) $(BENCH_DEPS) $(WEB_DEPS)
	@$(MAKE) --no-print-directory web-build $(WEB_MODULES)/node_modules/.package-lock.json $(WEB_NODE_MODULES)
	cmake --preset $(PRESET) -DCURVES_BENCH_PEERS_REPORT=ON
	cmake --build --preset $(PRESET) --target curves-bench
	@./bench/run.sh $(BUILD)
	@./bench/instructions.sh $(BUILD)

web-deps:
	@$(ENSURE) $(WEB_DEPS)

# The pages in build/web: the programs compiled by Emscripten (the web preset,
# in build/wasm), with the icons that this build's curves-icon draws.
web-build:
	@$(ENSURE) $(BUILD_DEPS) $(WEB_DEPS)
	@$(MAKE) --no-print-directory -s $(BUILD)/build.ninja
	cmake --build --preset $(PRESET) --target curves-icon
	@./tools/webp-source.sh build/libwebp-source
	@echo "curves: configuring build/wasm (cmake --preset web)"
	@cmake --preset web -DCURVES_ICON_TOOL=$(abspath $(BUILD)/bin/curves-icon) \
	  -DCURVES_WEBP_SOURCE=$(abspath build/libwebp-source) > build/configure-web.log || \
	  { cat build/configure-web.log; exit 1; }
	cmake --build --preset web

# Serves build/web on http://127.0.0.1:$(PORT)/ until interrupted; HOST=0.0.0.0
# on every address of the machine (for a phone), with TLS_CERT and TLS_KEY
# over https (web/serve.mjs).  HOST counts only on make's command line: some
# shells export HOST as the machine's name.
WEB_HOST = $(if $(filter command line,$(origin HOST)),$(HOST))
web: web-build $(WEB_NODE_MODULES)
	PORT=$(PORT) HOST=$(WEB_HOST) TLS_CERT=$(TLS_CERT) TLS_KEY=$(TLS_KEY) node web/serve.mjs $(WEB_SITE)

# send and negotiator for web/serve.mjs, exactly as web/package-lock.json
# pins them.
$(WEB_NODE_MODULES): web/package.json web/package-lock.json
	@$(ENSURE) $(NODE_DEPS)
	cd web && npm ci --no-audit --no-fund --ignore-scripts

# puppeteer-core for the browser tests, exactly as the lock file pins it;
# it drives the installed Chromium and downloads no browser.
$(WEB_MODULES)/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	@$(ENSURE) $(WEB_DEPS)
	@mkdir -p $(WEB_MODULES)
	cp tests/web/package.json tests/web/package-lock.json $(WEB_MODULES)/
	cd $(WEB_MODULES) && npm ci --no-audit --no-fund --ignore-scripts

# The fuzzers of tests/fuzz, built by clang++ in build/fuzz (FUZZ_PRESET:
# build/ci-fuzz for CI); each runs for FUZZ_TIME seconds
# (docs/reliability.md: running them longer).
FUZZ_TIME ?= 30
FUZZ_PRESET ?= fuzz

fuzz:
	@$(ENSURE) $(BUILD_DEPS) $(FUZZ_DEPS)
	@test -f build/$(FUZZ_PRESET)/build.ninja || cmake --preset $(FUZZ_PRESET)
	cmake --build --preset $(FUZZ_PRESET)
	@./tests/fuzz/run.sh build/$(FUZZ_PRESET) $(FUZZ_TIME)

# SOAK_RUNS random scripted runs (tests/reliability) in the PRESET's build,
# from CURVES_SEED when it is set.
SOAK_RUNS ?= 5000

soak: deps
	@$(MAKE) --no-print-directory build
	CURVES_RUNS=$(SOAK_RUNS) CURVES_TEST_WATCHDOG=86400 $(if $(filter asan tsan,$(PRESET)),CURVES_TEST_SLOW=1) \
	  $(BUILD)/tests/reliability/reliability_random_test --gtest_filter='RandomRuns.EndCleanly*'

.PHONY: fuzz soak

# Installs what the build made under PREFIX (/usr/local unless given), with
# DESTDIR in front when set: the programs, stripped, with their menu
# entries, icons, AppStream files and manual pages, and the kit for other
# programs (tools/install.sh).  `make install PREFIX=$$HOME/.local` is a
# user's own install.  `make uninstall` with the same PREFIX and DESTDIR
# removes exactly those files again.
PREFIX ?= /usr/local

install: build
	@DESTDIR="$(DESTDIR)" ./tools/install.sh install $(BUILD) "$(PREFIX)"

uninstall: build
	@DESTDIR="$(DESTDIR)" ./tools/install.sh uninstall $(BUILD) "$(PREFIX)"

.PHONY: install uninstall

# The Debian package, built in a release tree of its own and checked with
# lintian (tools/package.sh); the .deb lands in build/package/.  Two runs on
# the same commit make the same bytes.
package:
	@$(ENSURE) $(BUILD_DEPS) $(PACKAGE_DEPS)
	@./tools/package.sh build/package

# The source package of debian/, built as Debian builds it
# (dpkg-buildpackage -us -uc -b, tools/deb.sh) from a copy in build/deb/;
# the .debs land there, checked by lintian.
deb:
	@$(ENSURE) $(PROGRAM_DEPS) $(DEB_DEPS)
	@./tools/deb.sh build/deb

# The version of the tree, once CMakeLists.txt, CHANGELOG.md and
# debian/changelog agree on it (tools/version.sh); CONTRIBUTING.md tells how
# a release is cut.
version:
	@./tools/version.sh

# The names in one of the lists above, for the test that compares them
# with debian/control: make -s list-deps LIST=PROGRAM_DEPS
list-deps:
	@echo $($(LIST))

.PHONY: deb version list-deps

# Draws the figures of docs/gallery/ and their list, docs/gallery.md, again,
# and takes the screenshots of a real window and of a page in a browser.
gallery:
	@$(ENSURE) $(BUILD_DEPS) $(GALLERY_DEPS) $(WEB_DEPS)
	@$(MAKE) --no-print-directory web-build $(WEB_MODULES)/node_modules/.package-lock.json $(WEB_NODE_MODULES)
	cmake --build --preset $(PRESET) --target $(PROGRAMS)
	@./tools/gallery.sh $(BUILD)/bin docs $(WEB_SITE) $(WEB_MODULES)

# The release check: `make run` and `make test` in a minimal Debian 12 root
# that has only make, git and ca-certificates besides, on the last commit
# (tools/fresh-check.sh); FRESH_TARGETS="package gallery" runs more targets
# there after them, one word each.
FRESH_TARGETS ?=

fresh-check:
	@$(ENSURE) $(FRESH_DEPS)
	@./tools/fresh-check.sh build/fresh-root $(FRESH_TARGETS)

.PHONY: package gallery fresh-check

# The style of .clang-format and the checks of .clang-tidy.  `make format`
# rewrites every C++ file in that style; `make format-check` only says
# whether one differs.  `make tidy` runs clang-tidy over TIDY_DIRS (all the C++) with the
# compile commands of the PRESET's build.
FORMAT_FILES = $(shell git ls-files -- '*.cpp' '*.h')
TIDY_DIRS ?= geometry png webp kit shell sweep dots lines tools tests bench
empty :=
space := $(empty) $(empty)
TIDY_PATHS = ^$(realpath .)/($(subst $(space),|,$(strip $(TIDY_DIRS))))/

format: lint-deps
	clang-format -i $(FORMAT_FILES)

format-check: lint-deps
	@clang-format --dry-run --Werror $(FORMAT_FILES) || \
	  { echo "curves: the code above is not formatted as .clang-format says; run 'make format'" >&2; exit 1; }

# Only the findings are shown, without colours, not the lines each run of
# clang-tidy starts with.
tidy: lint-deps configure
	@echo "clang-tidy over $(TIDY_DIRS)"
	@out=$$(run-clang-tidy -p $(BUILD) -quiet -j $$(nproc) -header-filter='$(TIDY_PATHS)' '$(TIDY_PATHS)' 2>&1); \
	  status=$$?; \
	  printf '%s\n' "$$out" | sed 's/\x1b\[[0-9;]*m//g' | grep -v -e ' warnings\? generated\.$$' -e '^clang-tidy-[0-9]* ' -e '^$$'; \
	  [ $$status -eq 0 ] || echo "curves: clang-tidy found the faults above (checks in .clang-tidy)" >&2; \
	  exit $$status

lint-deps:
	@$(ENSURE) $(LINT_DEPS)
	@[ -n "$(FORMAT_FILES)" ] || { echo "curves: no C++ files found (is this a git checkout?)" >&2; exit 1; }

.PHONY: format format-check tidy lint-deps

# Never into a folder that has something mounted in it: a fresh-check that
# was killed can leave its root mounted (tools/fresh-check.sh --unmount).
clean:
	@mounted=$$(findmnt -rn -o TARGET | grep -F "$(CURDIR)/build/" || true); \
	if [ -n "$$mounted" ]; then \
	  echo "curves: not removing build/: $$mounted is mounted there; run tools/fresh-check.sh --unmount build/fresh-root" >&2; \
	  exit 1; \
	fi
	rm -rf --one-file-system build web/node_modules
