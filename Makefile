# Front door: make run, make test, make install.  CMake does the building.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc)

BUILD_PKGS = cmake make g++ libfltk1.3-dev
TEST_PKGS  = $(BUILD_PKGS) libgtest-dev xvfb xauth libx11-dev libxtst-dev \
             locales fonts-dejavu-core desktop-file-utils man-db

.PHONY: all run test install clean build-deps test-deps

all: $(BUILD)/tonegrid

build-deps:
	@scripts/install-deps $(BUILD_PKGS)

test-deps:
	@scripts/install-deps $(TEST_PKGS)

$(BUILD)/CMakeCache.txt: | build-deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

$(BUILD)/tonegrid: build-deps $(BUILD)/CMakeCache.txt FORCE
	cmake --build $(BUILD) -j $(JOBS) --target tonegrid

run: $(BUILD)/tonegrid
	$(BUILD)/tonegrid

test: test-deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: $(BUILD)/tonegrid
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)

FORCE:
