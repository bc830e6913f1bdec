# Entry points for a fresh Debian or Ubuntu machine.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run package bench clean

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Builds the application and opens the example job (a copy laid out in $(BUILD)/example).
run: configure
	@cmake --build $(BUILD) --target shotwright -j $(JOBS)
	@./examples/prepare-example "$(BUILD)/example"
	@"$(BUILD)/Shotwright/shotwright" "$(BUILD)/example/Example.shotwright"

# The Debian package, built into $(BUILD)/shotwright_VERSION_ARCH.deb.
package: build
	@cmake --build $(BUILD) --target package

bench: build
	@./bench/run-all

clean:
	rm -rf $(BUILD)
