# Front door: make run, make test, make install.  CMake does the building;
# each target first installs the Debian packages it needs.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc)

BUILD_PKGS = cmake make g++ libfltk1.3-dev
TEST_PKGS  = $(BUILD_PKGS) libgtest-dev xvfb xauth libx11-dev libxtst-dev \
             locales fonts-dejavu-core desktop-file-utils man-db valgrind
SHOT_PKGS  = $(TEST_PKGS) netpbm
LINT_PKGS  = $(TEST_PKGS) libbenchmark-dev clang clang-tidy clang-format cppcheck
BENCH_PKGS = $(TEST_PKGS) libbenchmark-dev

# make test SANITIZE=1: the whole suite built with ASan and UBSan, in its
# own folder; a leak or undefined behaviour fails the test that saw it.
ifeq ($(SANITIZE),1)
BUILD      := build-sanitize
CMAKE_OPTS += -DTONEGRID_SANITIZE=ON
TEST_ENV    = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
              LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
              UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
endif

# $(call configure,ON|OFF): configure $(BUILD), with or without the tests.
configure = cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DBUILD_TESTING=$(1) $(CMAKE_OPTS)

.PHONY: all build run test lint bench install screenshots clean

all: build

build:
	@scripts/install-deps $(BUILD_PKGS)
	$(call configure,OFF)
	cmake --build $(BUILD) -j $(JOBS) --target tonegrid

run: build
	$(BUILD)/tonegrid

test:
	@scripts/install-deps $(TEST_PKGS)
	$(call configure,ON)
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
	cmake -S . -B build-bench -DTONEGRID_BENCH=ON -DBUILD_TESTING=ON >/dev/null
	cmake --build build-bench -j $(JOBS) --target tonegrid floor bench
	build-bench/bench --runs $(RUNS) --benchmark_color=false

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The README pictures, taken from the program on a private X server.
screenshots:
	@scripts/install-deps $(SHOT_PKGS)
	$(call configure,ON)
	cmake --build $(BUILD) -j $(JOBS) --target tonegrid screenshots
	$(BUILD)/screenshots $(BUILD)/tonegrid $(BUILD)/start.ppm $(BUILD)/after-step.ppm
	pnmtopng -compression 9 $(BUILD)/start.ppm > docs/start.png
	pnmtopng -compression 9 $(BUILD)/after-step.ppm > docs/after-step.png

clean:
	rm -rf build build-sanitize build-bench build-lint-g++ build-lint-clang++
