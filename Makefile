# Two commands on a fresh Debian 12 machine:
#   make run    installs what is missing, builds and starts Tapbell
#   make test   installs what is missing, builds and runs every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps test-deps configure build run test clean

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --tests

configure:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

# The program alone; the tests and benchmarks are built by `make test`.
build: deps configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tapbell

run: build
	@if [ -z "$$DISPLAY" ]; then \
	  echo "make run: no display to show the window on; without a desktop, run: xvfb-run -a $(BUILD_DIR)/tapbell"; \
	  exit 1; \
	fi
	@$(BUILD_DIR)/tapbell

test: test-deps configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(BUILD_DIR)
