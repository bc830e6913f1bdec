# Entry points for a fresh Debian or Ubuntu machine.
BUILD ?= build
JOBS ?= $(shell nproc)
# WERROR=ON turns compiler warnings into errors (CI sets it).
WERROR ?= OFF

.PHONY: deps configure build test sanitize run package bench clean

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DSHOTWRIGHT_WERROR=$(WERROR) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer in its own folder;
# any report (a leak too) fails the test that made it. intercept_tls_get_addr=0: the leak
# checker misreads glibc's dynamic TLS of loaded plugins and crashes at exit without it.
SANITIZE_BUILD ?= build-asan
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DSHOTWRIGHT_SANITIZE=ON -DSHOTWRIGHT_BENCH=OFF -DSHOTWRIGHT_WERROR=$(WERROR) > /dev/null
	@$(SANITIZE_ENV) cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# Builds the application and opens the example job (a copy laid out in $(BUILD)/example).
# It needs a desktop session (or: xvfb-run make run).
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
	rm -rf $(BUILD) $(SANITIZE_BUILD)
