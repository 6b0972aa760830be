# The set-up and everyday commands. Each target installs what is missing
# (scripts/setup.sh), configures and builds first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The sanitizer build (make test-asan) and the fuzz runs (make fuzz) have
# build folders of their own.
ASAN_BUILD ?= build-asan
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
FUZZ_SECONDS ?= 300

.PHONY: all setup configure build run demo test test-asan fuzz screenshot bench clean

all: build

setup:
	@scripts/setup.sh

configure: setup
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tolvane

demo: build
	TOLVANE_SIMULATED_NETWORK=$(CURDIR)/examples/demo-network.json $(BUILD)/tolvane

test: build
	@if [ "$$(id -u)" -eq 0 ]; then \
	  scripts/prepare-systemd-root.sh || echo "make test: no systemd tree; the real-systemd tests will skip"; \
	else \
	  echo "make test: not root, so no systemd tree is prepared; the real-systemd tests will skip"; \
	fi
	cd $(BUILD) && QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} \
	  ctest --output-on-failure --timeout 300 -j $(JOBS)

# The whole suite under AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; the first fault fails its test. It uses the
# systemd tree that make test prepares.
test-asan: setup
	@if [ ! -f $(ASAN_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(ASAN_BUILD) -G Ninja $(CMAKE_FLAGS) -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE)"; \
	fi
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} \
	  ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:$${ASAN_OPTIONS:-} \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:$${UBSAN_OPTIONS:-} \
	  ctest --output-on-failure --timeout 300 -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS seconds (clang's libFuzzer, build-fuzz/).
fuzz: setup
	fuzz/run.sh $(FUZZ_SECONDS)

screenshot: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/screenshot/tolvane-screenshot $(BUILD)/screenshots

bench: build
	cmake --build $(BUILD) --target bench

clean:
	rm -rf $(BUILD)
