# Quick start: `make run` runs the program, `make test` runs every test.
# Both install the Debian packages they need first.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps configure build run test bench clean music

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@./$(BUILD)/qmapp $(ARGS)

# The suite runs twice: on the release build (with the terminal tests), and on
# an AddressSanitizer + UndefinedBehaviorSanitizer build, where any report fails.
test: build
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -LE e2e

bench: build
	@if [ -x $(BUILD)/bench/qm_bench ]; then $(BUILD)/bench/qm_bench; fi

# Composes the background music again into QM_MUSIC.DAT.
music: build
	@cmake --build $(BUILD) --target update-music

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
