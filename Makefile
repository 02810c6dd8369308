# Front door: make run, make test, make install.  CMake does the building;
# each target first installs the Debian packages it needs.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc)

# ARCH=arm64 (armhf, i386, ...): cross-build for that Debian architecture
# into build-ARCH with Debian's cross compiler and the architecture's own
# libraries (multiarch), and run its programs, the tests among them,
# through qemu-user.  make deb ARCH=... builds that architecture's package.
ifdef ARCH
BUILD      := build-$(ARCH)
CMAKE_OPTS += -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/debian-cross.cmake -DTONEGRID_ARCH=$(ARCH)
HOST        = :$(ARCH)
CROSS_PKGS  = crossbuild-essential-$(ARCH) qemu-user-static
DEB_OPTS    = -a$(ARCH)
endif

# The Debian packages of each target, in one place: tools of the machine,
# and libraries of the architecture built for.  fltk-dev stands for the
# FLTK development package: the one installed, else libfltk1.3-dev; where
# that FLTK has a Wayland back end, decor-plugin for the libdecor plugin
# that draws its windows' frames, and wayland-tools for the headless
# compositor and its tools.
BUILD_PKGS = cmake make g++ $(CROSS_PKGS) fltk-dev$(HOST)
RUN_PKGS   = $(BUILD_PKGS) decor-plugin$(HOST)
TEST_PKGS  = $(RUN_PKGS) \
             $(addsuffix $(HOST),libgtest-dev libx11-dev libxtst-dev libxkbcommon-dev libwayland-dev) \
             xvfb xauth locales fonts-dejavu-core desktop-file-utils appstream man-db valgrind \
             wayland-tools
SHOT_PKGS  = $(TEST_PKGS) netpbm
BENCH_PKGS = $(TEST_PKGS) libbenchmark-dev
LINT_PKGS  = $(BENCH_PKGS) clang clang-tidy clang-format cppcheck
DEB_PKGS   = $(BUILD_PKGS) build-essential debhelper dpkg-dev lintian

# make test SANITIZE=1: the suite, but for the allocation test, built with
# ASan and UBSan in its own folder; a leak or undefined behaviour fails the
# test that saw it.
ifeq ($(SANITIZE),1)
BUILD      := build-sanitize
CMAKE_OPTS += -DTONEGRID_SANITIZE=ON
TEST_ENV    = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
              LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
              UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
endif

configure = cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_OPTS)
# Configures without the tests only where nothing is configured yet, so
# that a folder make test has set up keeps its tests.
configured = test -f $(BUILD)/CMakeCache.txt || $(configure) -DBUILD_TESTING=OFF

.PHONY: all build run test lint bench install deb screenshots fresh clean

all: build

build:
	@scripts/install-deps $(BUILD_PKGS)
	@$(configured)
	cmake --build $(BUILD) -j $(JOBS) --target tonegrid

# The emulator that runs the build's programs, in a cross build.
emulator = $(shell sed -n 's/^TONEGRID_EMULATOR:[A-Z]*=//p' $(BUILD)/CMakeCache.txt)

run: build
	@scripts/install-deps $(RUN_PKGS)
	$(emulator) $(BUILD)/tonegrid

test:
	@scripts/install-deps $(TEST_PKGS)
	$(configure) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(TEST_ENV) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Warnings as errors on g++ and clang++, clang-tidy, cppcheck, clang-format.
lint:
	@scripts/install-deps $(LINT_PKGS)
	scripts/lint

# Figures, not tests: whole runs against a bare FLTK window, then
# microbenchmarks.  RUNS sets the number of measured runs of each program.
RUNS ?= 11
bench:
	@scripts/install-deps $(BENCH_PKGS)
	cmake -S . -B build-bench -DTONEGRID_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	cmake --build build-bench -j $(JOBS) --target bench
	build-bench/bench --runs $(RUNS) --benchmark_color=false

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, built from a copy of the tree in build-deb/, where
# it is left as build-deb/tonegrid_VERSION_ARCH.deb, and checked by lintian.
# dpkg-buildpackage checks the build dependencies for the architecture.
deb:
	@scripts/install-deps $(DEB_PKGS)
	rm -rf build-deb
	mkdir -p build-deb/tonegrid
	tar -cf - --exclude=./.git --exclude='./build*' . | tar -xf - -C build-deb/tonegrid
	cd build-deb/tonegrid && dpkg-buildpackage -us -uc -b $(DEB_OPTS)
	lintian --fail-on error,warning build-deb/tonegrid_*.deb

# The README pictures, taken from the program on a private X server.
screenshots:
	@scripts/install-deps $(SHOT_PKGS)
	@$(configured)
	cmake --build $(BUILD) -j $(JOBS) --target tonegrid screenshots
	$(emulator) $(BUILD)/screenshots $(BUILD)/start.ppm $(BUILD)/after-step.ppm \
		$(emulator) $(BUILD)/tonegrid
	pnmtopng -compression 9 $(BUILD)/start.ppm > docs/start.png
	pnmtopng -compression 9 $(BUILD)/after-step.ppm > docs/after-step.png

# make build, make test and make run in throwaway Debian roots, as on a new
# machine.  FRESH names the configurations: RELEASE or RELEASE+PACKAGE.
FRESH ?= bookworm
fresh:
	scripts/fresh-root $(FRESH)

clean:
	rm -rf build build-*
