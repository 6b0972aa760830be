# The set-up and everyday commands. Each target installs what is missing
# (scripts/setup.sh), configures and builds first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run demo test screenshot bench clean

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

screenshot: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/tools/screenshot/tolvane-screenshot $(BUILD)/screenshots

bench: build
	cmake --build $(BUILD) --target bench

clean:
	rm -rf $(BUILD)
