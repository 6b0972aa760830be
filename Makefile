# SPDX-License-Identifier: GPL-3.0-or-later
# The set-up and everyday commands. Each target installs what is missing
# (scripts/setup.sh), configures and builds first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings are errors in the project's own test and CI builds (make test);
# set to ON or OFF to choose for any target.
TOLVANE_WERROR ?=
# The sanitizer build (make test-asan) and the fuzz runs (make fuzz) have
# build folders of their own.
ASAN_BUILD ?= build-asan
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
FUZZ_SECONDS ?= 300
# The Windows build (make windows, make package-windows) has a folder of its own.
WINDOWS_BUILD ?= build-windows

.PHONY: all setup configure build program run no-display demo test test-asan fuzz screenshot bench package windows package-windows format format-check clean

all: build

setup:
	@scripts/setup.sh

configure: setup
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) $(if $(TOLVANE_WERROR),-DTOLVANE_WERROR=$(TOLVANE_WERROR)); \
	elif [ -n "$(TOLVANE_WERROR)" ] && ! grep -qx 'TOLVANE_WERROR:BOOL=$(TOLVANE_WERROR)' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DTOLVANE_WERROR=$(TOLVANE_WERROR); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program and what it links, and nothing of the tests, tools or
# benchmarks: what run and demo start.
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tolvane

# Without a display the toolkit would abort with advice to reinstall; say
# instead what works without one, before building anything.
run: $(if $(strip $(DISPLAY)$(WAYLAND_DISPLAY)$(QT_QPA_PLATFORM)),program,no-display)
	$(BUILD)/tolvane

no-display:
	$(error make run needs a display (DISPLAY or WAYLAND_DISPLAY is not set); without one, QT_QPA_PLATFORM=offscreen make demo or make screenshot work)

demo: program
	TOLVANE_SIMULATED_NETWORK=$(CURDIR)/examples/demo-network.json $(BUILD)/tolvane

test: TOLVANE_WERROR = ON
test: build
	@if [ "$$(id -u)" -eq 0 ]; then \
	  scripts/prepare-systemd-root.sh || echo "make test: no systemd tree; the real-systemd tests will skip"; \
	else \
	  echo "make test: not root, so no systemd tree is prepared; the real-systemd tests will skip"; \
	fi
	@status=0; cd $(BUILD) && QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} \
	  ctest --output-on-failure --timeout 300 -j $(JOBS) || status=$$?; \
	  $(CURDIR)/scripts/skipped-tests.sh .; exit $$status

# The whole suite under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; the first fault fails its test. It uses the
# systemd tree that make test prepares. The packaging checks look at files
# and the package, not at code that runs, and stay with make test; so do the
# Windows build's checks, whose code the sanitizers do not see.
test-asan: setup
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(ASAN_BUILD) -G Ninja $(CMAKE_FLAGS) -DTOLVANE_WERROR=ON -DTOLVANE_WINDOWS_CHECKS=OFF \
	    -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE)"; \
	fi
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} \
	  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:$${ASAN_OPTIONS:-} \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:$${UBSAN_OPTIONS:-} \
	  ctest --output-on-failure --timeout 300 -j $(JOBS) -E '^packaging_'

# Every fuzz target for FUZZ_SECONDS seconds (clang's libFuzzer, build-fuzz/).
fuzz: setup
	JOBS=$(JOBS) fuzz/run.sh $(FUZZ_SECONDS)

screenshot: configure
	cmake --build $(BUILD) -j $(JOBS) --target tolvane-screenshot
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/screenshot/tolvane-screenshot $(BUILD)/screenshots

bench: build
	cmake --build $(BUILD) --target bench

# The Debian package: $(BUILD)/tolvane_<version>_<arch>.deb.
package: build
	cmake --build $(BUILD) --target package

# The Windows build, cross-built with mingw-w64: $(WINDOWS_BUILD)/tolvane.exe,
# and the zip file of the program and its read-me.
windows: setup
	@if [ ! -f $(WINDOWS_BUILD)/build.ninja ]; then \
	  cmake -S windows -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/windows/mingw-w64.cmake; \
	fi
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target tolvane

package-windows: windows
	cmake --build $(WINDOWS_BUILD) --target package-windows

# The house style of the C++ sources (.clang-format): format applies it,
# format-check (run by CI) fails on any difference.
format: setup
	@scripts/check-format.sh apply

format-check: setup
	@scripts/check-format.sh

clean:
	rm -rf $(BUILD)
