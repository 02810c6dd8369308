# Front door: make run, make test, make install.  CMake does the building;
# each target first installs the Debian packages it needs.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc)

# ARCH=arm64 (armhf, i386, ...): cross-build for that Debian architecture
# into build-ARCH with Debian's cross compiler and the architecture's own
# libraries (multiarch), and run its programs, the tests among them,
# through qemu-user.  make deb ARCH=... builds that architecture's package.
#
# ARCH=win64: 64-bit Windows, cross-built with mingw-w64 against FLTK 1.4.3,
# which is built once from FLTK_SOURCE (FLTK's release tarball) into
# build-win64/fltk; its programs run through wine, and make dist makes its
# zip and MSI installer.
FLTK_SOURCE        ?= $(CURDIR)/../shared/third-party/fltk-1.4.3-source.tar.xz
FLTK_SOURCE_SHA256 ?= d5cb536584594c7030cd3b180332b54f21b2f8bf6485bf66cb6e1282a77e1d02
# The channels' published schemas, which their judges hold the release's
# files to (checks/channels).
MANIFEST_SCHEMAS   ?= $(CURDIR)/../shared/third-party

# The release date, that of debian/changelog's latest entry, for the dates
# in every artifact (dpkg takes the same for the package).
ifndef SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH := $(shell date -d "$$(sed -n 's/^ -- .*>  //p' debian/changelog | head -n 1)" +%s)
endif
export SOURCE_DATE_EPOCH

ifdef ARCH
BUILD      := build-$(ARCH)
ifeq ($(ARCH),win64)
CMAKE_OPTS += -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
              -DFLTK_DIR=$(CURDIR)/$(BUILD)/fltk/CMake
PREPARE     = packaging/windows/build-fltk "$(FLTK_SOURCE)" $(FLTK_SOURCE_SHA256) $(CURDIR)/$(BUILD)/fltk
EXE         = .exe
else
CMAKE_OPTS += -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/debian-cross.cmake -DTONEGRID_ARCH=$(ARCH)
HOST        = --host=$(ARCH)
CROSS_PKGS  = crossbuild-essential-$(ARCH) qemu-user-static
# A cross-built package's suite cannot run where it is built.
DEB_PROFILES = cross,nocheck
DEB_OPTS    = -a$(ARCH) -P$(DEB_PROFILES)
DEB_ENV     = DEB_BUILD_OPTIONS="nocheck $(DEB_BUILD_OPTIONS)"
endif
endif
PREPARE    ?= true
ifeq ($(ARCH),win64)
emulator    = $(CURDIR)/$(BUILD)/wine-run
# Read by the recipe's shell, after the recipe's own configure.
fltk_release = $$(sed -n 's/^TONEGRID_FLTK_RELEASE:INTERNAL=//p' $(BUILD)/CMakeCache.txt)
# make test makes the wine prefix anew, then runs the stories from a native
# harness build beside the Windows one, against its tonegrid.exe.
TEST_FIRST  = rm -rf $(BUILD)/wine-prefix $(BUILD)/wine-prefix.runs
TEST_THEN   = cmake -S . -B $(BUILD)/harness -DBUILD_TESTING=ON \
                -DTONEGRID_TEST_PROGRAM=$(CURDIR)/$(BUILD)/tonegrid.exe \
                -DTONEGRID_TEST_RUNNER=$(emulator) -DTONEGRID_TEST_FLTK=$(fltk_release) && \
              cmake --build $(BUILD)/harness -j $(JOBS) --target display_tests && \
              ctest --test-dir $(BUILD)/harness --output-on-failure -j $(JOBS)
endif

# What each target needs from Debian, as scripts/install-deps takes it.
# The packages to build, run and test tonegrid are debian/control's build
# dependencies, for the architecture built for and the toolkit installed
# (no Wayland tools where it is not FLTK 1.4): without the test tools
# (nocheck) to build it, with the libdecor plugin (pkg.tonegrid.run) to
# run it.  The tools named below are the rest.
BUILD_PKGS = --build-deps=nocheck --installed-fltk $(HOST) $(CROSS_PKGS)
RUN_PKGS   = --build-deps=nocheck,pkg.tonegrid.run --installed-fltk $(HOST) $(CROSS_PKGS)
TEST_PKGS  = --build-deps --installed-fltk $(HOST) $(CROSS_PKGS)
SHOT_PKGS  = $(TEST_PKGS)
BENCH_PKGS = $(TEST_PKGS) libbenchmark-dev
BENCH_FIRST   = true
BENCH_BUILD   = build-bench
BENCH_TARGETS = runs micro
BENCH_MICRO   = $(BENCH_BUILD)/micro --benchmark_color=false
LINT_PKGS  = $(BENCH_PKGS) clang clang-tidy clang-format cppcheck shellcheck git distro-info-data pyflakes3
# The package build runs the suite but where it is cross-built or
# DEB_BUILD_OPTIONS has nocheck; it needs what dpkg-buildpackage checks.
ifeq ($(ARCH),)
ifneq ($(filter nocheck,$(DEB_BUILD_OPTIONS)),)
DEB_PROFILES = nocheck
DEB_OPTS     = -P$(DEB_PROFILES)
endif
endif
DEB_PKGS   = --build-deps=$(DEB_PROFILES) $(HOST) $(CROSS_PKGS) lintian

# Windows: mingw-w64, wine (which install-deps expands); the stories'
# native harness needs what a native make test needs, and GoogleTest's
# sources for the Windows build's own tests.
ifeq ($(ARCH),win64)
BUILD_PKGS = cmake make xz-utils gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
RUN_PKGS   = $(BUILD_PKGS) wine
TEST_PKGS  = $(RUN_PKGS) googletest --build-deps --installed-fltk
DIST_PKGS  = $(BUILD_PKGS) zip faketime wixl msitools $(if $(SIGN_CERT),osslsigncode)
# make bench: the program and the floor built here, the whole runs from a
# native harness, no microbenchmarks (the native build has them).
BENCH_PKGS    = $(TEST_PKGS)
BENCH_FIRST   = $(configure) -DTONEGRID_BENCH=ON >/dev/null && \
                cmake --build $(BUILD) -j $(JOBS) --target tonegrid floor
BENCH_BUILD   = $(BUILD)/bench
BENCH_OPTS    = -DTONEGRID_TEST_PROGRAM=$(CURDIR)/$(BUILD)/tonegrid.exe \
                -DTONEGRID_TEST_RUNNER=$(emulator) -DTONEGRID_TEST_FLTK=$(fltk_release) \
                -DTONEGRID_BENCH_FLOOR=$(CURDIR)/$(BUILD)/floor.exe
BENCH_TARGETS = runs
BENCH_MICRO   = true
RUNS         ?= 31
endif

# make release: the source tarball, the packages and the Windows
# distribution; the Windows files' own target installs what they need.
# What it releases, and where, is release.toml's.
RELEASE_PKGS = git gzip dpkg-dev msitools python3 pandoc lintian \
               sbuild mmdebstrap uidmap distro-info-data $(if $(GPG_KEY),gnupg gpgv sqv)
# The channels' own, as release.toml's channels name them: read by the
# recipes' shell.
CHANNEL_PKGS = $$(scripts/release-config packages)

# make test's release tier (label release): small releases of this tree
# through the release scripts and their checks, in a native build but the
# sanitized one, with what it needs installed as make test installs the
# rest.  RELEASE_TIER=required fails where one of its tools is missing
# (else it skips), as .ci/run has it; RELEASE_TIER=no leaves it out.
RELEASE_TIER ?= yes
RELEASE_TIER_PKGS = $(RELEASE_PKGS) $(CHANNEL_PKGS) gnupg gpgv sqv wixl chromium linkchecker \
                    devscripts libdistro-info-perl
TIER_OPTS = -DTONEGRID_RELEASE_TIER=OFF
TIER_PKGS =
ifeq ($(ARCH)$(SANITIZE),)
ifneq ($(RELEASE_TIER),no)
TIER_OPTS = -DTONEGRID_RELEASE_TIER=ON
TIER_PKGS = $(RELEASE_TIER_PKGS)
export RELEASE_TIER
endif
endif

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

.PHONY: all build run test lint bench install deb dist release screenshots fresh clean fltk-source \
        manifest-schemas

all: build

build:
	@scripts/install-deps $(BUILD_PKGS)
	@$(PREPARE)
	@$(configured)
	cmake --build $(BUILD) -j $(JOBS) --target tonegrid

# The emulator that runs the build's programs, in a cross build: read by
# the recipe's shell, after the recipe's own configure.
emulator ?= $$(sed -n 's/^TONEGRID_EMULATOR:[A-Z]*=//p' $(BUILD)/CMakeCache.txt)

run: build
	@scripts/install-deps $(RUN_PKGS)
	$(emulator) $(BUILD)/tonegrid$(EXE)

test:
	@scripts/install-deps $(TEST_PKGS) $(TIER_PKGS)
	@$(PREPARE)
	$(configure) -DBUILD_TESTING=ON $(TIER_OPTS)
	$(TEST_FIRST)
	cmake --build $(BUILD) -j $(JOBS)
	$(TEST_ENV) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(TEST_THEN)

# Warnings as errors on g++ and clang++, clang-tidy, cppcheck, clang-format.
lint:
	@scripts/install-deps $(LINT_PKGS)
	scripts/lint

# Figures held to budgets: whole runs against a bare FLTK window, then
# microbenchmarks; it fails when a figure misses its budget, after both.
# RUNS sets the number of measured pairs of runs, one of each program.
# With ARCH=win64 the whole runs of the Windows build's programs under
# wine, from a native harness beside it, where a run takes a second.
RUNS ?= 301
bench:
	@scripts/install-deps $(BENCH_PKGS)
	@$(PREPARE)
	$(BENCH_FIRST)
	cmake -S . -B $(BENCH_BUILD) -DTONEGRID_BENCH=ON -DBUILD_TESTING=OFF $(BENCH_OPTS) >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target $(BENCH_TARGETS)
	status=0; $(BENCH_BUILD)/runs --runs $(RUNS) || status=1; \
	$(BENCH_MICRO) || status=1; exit $$status

# Built as the user, installed as root: through sudo where the user is not
# root, unless DESTDIR stages the install in a folder of the user's.
INSTALL_AS = $(if $(DESTDIR),,$(shell test "$$(id -u)" -eq 0 || echo sudo))
install: build
	$(INSTALL_AS) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, built from a copy of the tree in build-deb/, where
# it is left as build-deb/tonegrid_VERSION_ARCH.deb, and checked by lintian.
# dpkg-buildpackage checks the build dependencies for the architecture.
deb:
	@scripts/install-deps $(DEB_PKGS)
	rm -rf build-deb
	mkdir -p build-deb/tonegrid
	tar -cf - --exclude=./.git --exclude='./build*' . | tar -xf - -C build-deb/tonegrid
	cd build-deb/tonegrid && $(DEB_ENV) dpkg-buildpackage -us -uc -b $(DEB_OPTS)
	@# lintian leaves its temporary files behind: in build-deb, not in /tmp.
	TMPDIR=$(CURDIR)/build-deb lintian --fail-on error,warning build-deb/tonegrid_*.deb

# The Windows distribution: make dist ARCH=win64 leaves the zip and the MSI
# installer in build-win64/.
dist:
	@test "$(ARCH)" = win64 || { echo "make dist is for ARCH=win64; make deb builds the Debian package" >&2; exit 2; }
	@scripts/install-deps $(DIST_PKGS)
	@$(PREPARE)
	@$(configured)
	cmake --build $(BUILD) -j $(JOBS) --target dist

# Every artifact of HEAD, the same bytes wherever and whenever they are
# made, with their SHA256SUMS, in build-release/: the source tarball, and
# for each target of release.toml its Debian package for each suite it
# serves, built there by sbuild (as root), or for win64 the Windows zip
# and MSI; and build-release/site/, the homepage's tree with every channel
# of release.toml (release/release's header lists it all).
# RELEASE_SUITES and RELEASE_ARCHES release fewer; with SIGN_CERT and
# SIGN_KEY (PEM) the Windows program and the MSI are signed (SIGN_TIMESTAMP
# names a time-stamp server); GPG_KEY (full fingerprints, one or more
# separated by spaces; GNUPGHOME is honoured) signs the source tarball,
# SHA256SUMS and the repository by each key, each verified with gpgv and
# sqv against the published keyring, which holds exactly those keys;
# SITE_URL makes the site for another address than release.toml's;
# PREVIOUS_SITE, the site as last published, keeps every earlier release
# in the new one.
export SIGN_CERT SIGN_KEY SIGN_TIMESTAMP GPG_KEY SITE_URL RELEASE_ARCHES RELEASE_SUITES PREVIOUS_SITE
release:
	@scripts/install-deps $(RELEASE_PKGS) $(CHANNEL_PKGS)
	FLTK_SOURCE="$(FLTK_SOURCE)" FLTK_SOURCE_SHA256=$(FLTK_SOURCE_SHA256) release/release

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
# machine.  FRESH names the configurations: RELEASE, RELEASE+PACKAGE or
# RELEASE:ARCH.
FRESH ?= bookworm
fresh:
	roots/fresh-root $(FRESH)

clean:
	rm -rf build build-*

# Where FLTK's source is, and where the manifests' schemas are, for the
# scripts that build releases elsewhere and check them.
fltk-source:
	@echo "$(FLTK_SOURCE)"
manifest-schemas:
	@echo "$(MANIFEST_SCHEMAS)"
