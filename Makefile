# Two commands on a fresh Debian 12 machine:
#   make run    installs what is missing, builds and starts Tapbell
#   make test   installs what is missing, builds and runs every test
# and to install it:
#   make install / make uninstall   for the current user, no root needed
#   make deb                        a Debian package, in $(DEB_BUILD_DIR)
BUILD_DIR ?= build
DEB_BUILD_DIR ?= build-deb
JOBS ?= $(shell nproc)

.PHONY: deps test-deps configure build run test clean install uninstall deb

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

# The program folder in ~/.local/share/tapbell, the tapbell command in
# ~/.local/bin, the launcher and the icons: see packaging/user-install.
install: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tapbell_desktop_files
	@packaging/user-install install $(BUILD_DIR)

uninstall:
	@packaging/user-install uninstall

# Built apart from the test build, without the tests, with Debian's
# hardening flags; the packaging tools come with the test tools.
deb: test-deps
	@export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(DEB_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  "-DCMAKE_CXX_FLAGS=$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  "-DCMAKE_C_FLAGS=$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CFLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$$(dpkg-buildflags --get LDFLAGS)" > /dev/null
	@cmake --build $(DEB_BUILD_DIR) -j $(JOBS)
	@cd $(DEB_BUILD_DIR) && cpack -G DEB

# The fuzz targets, FUZZ_SECONDS each, one after the other, from the starting
# corpus and what earlier runs found; e.g. make fuzz FUZZ_SECONDS=600. They
# build apart with clang, in $(BUILD_DIR)/fuzz (see fuzz/run).
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp)))
.PHONY: fuzz
fuzz: test-deps
	@fuzz/run build $(BUILD_DIR)/fuzz
	@fuzz/run $(BUILD_DIR)/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)
