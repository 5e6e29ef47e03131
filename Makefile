# Quick start: `make run` runs the program, `make test` runs every test.
# Both install the Debian packages they need first: `make run` only what
# building and running the program takes, `make test` the test tools as well.
BUILD ?= build
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
JOBS ?= $(shell nproc)
ARGS ?=
DEB_VERSION = $(shell dpkg-parsechangelog -S Version 2>/dev/null || sed -n '1s/.*(\(.*\)).*/\1/p' debian/changelog)
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps deps-run configure configure-run build run test bench fuzz clean music deb

all: build

deps:
	@tools/install-deps.sh test

deps-run:
	@tools/install-deps.sh run

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

configure: deps
	@$(CONFIGURE)

configure-run: deps-run
	@$(CONFIGURE)

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

# The ways a run ends (5 after the usage screen, 255 on a break) are the
# program's news, not a failed make: it says nothing of them. A program that
# could not run at all (1: no terminal, 2: a setting it cannot carry out)
# still fails the make.
run: configure-run
	@cmake --build $(BUILD) -j$(JOBS) --target qmapp
	@./$(BUILD)/qmapp $(ARGS); code=$$?; case $$code in 0|5|255) ;; *) exit $$code ;; esac

# The suite runs three times: on the release build (with the terminal tests),
# on an AddressSanitizer + UndefinedBehaviorSanitizer build, where any report
# fails (there with the terminal tests of the program's ways out), and on a
# Clang build with the checks GCC lacks (a float cast to an integer it does
# not fit, an integer narrowed past its value). Every tool the terminal tests
# use is installed first, so a terminal test that finds one missing fails
# instead of skipping (QM_E2E_REQUIRE_TOOLS).
# The terminal tests drive the real program in tmux on the real clock: at most
# E2E_JOBS of them run at once, and one that fails under load gets one more try
# (not on the sanitizer build, where a report must never be retried away).
E2E_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 4 ] && n=4; echo $$n)
test: build
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQM_SANITIZE_CLANG=ON >/dev/null
	@cmake --build $(CLANG_BUILD) -j$(JOBS) --target qm_tests qm_layer_check qm_sanitizer_canary
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) -LE e2e
	@QM_E2E_REQUIRE_TOOLS=1 ctest --test-dir $(BUILD) --output-on-failure -j$(E2E_JOBS) -L e2e \
	  --repeat until-pass:2
	@$(SAN_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -LE e2e
	@$(SAN_ENV) QM_E2E_REQUIRE_TOOLS=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure \
	  -j$(E2E_JOBS) -L exit-paths
	@$(SAN_ENV) ctest --test-dir $(CLANG_BUILD) --output-on-failure -j$(JOBS) -LE e2e

# Longer random runs than the suite's own: the key storms with many more
# sessions on the sanitizer build, then every libFuzzer target (clang) for
# FUZZ_SECONDS each. Findings are left in $(FUZZ_BUILD)/findings.
FUZZ_BUILD ?= build-fuzz
FUZZ_SESSIONS ?= 400
FUZZ_SECONDS ?= 120
fuzz: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@QM_STORM_SESSIONS=$(FUZZ_SESSIONS) $(SAN_ENV) \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS) -R 'Storm|Fuzz'
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@set -e; out=$(abspath $(FUZZ_BUILD)); for f in $$out/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); mkdir -p $$out/corpus/$$name $$out/findings; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  seeds=; [ -d fuzz/seeds/$$name ] && seeds=$(CURDIR)/fuzz/seeds/$$name; \
	  $(SAN_ENV) $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	    -artifact_prefix=$$out/findings/$$name- -print_final_stats=1 $$out/corpus/$$name $$seeds \
	    >$$out/findings/$$name.log 2>&1 || { tail -60 $$out/findings/$$name.log; exit 1; }; \
	  tail -6 $$out/findings/$$name.log; \
	done

# The Debian package: its build dependencies installed with apt, then
# dpkg-buildpackage, which leaves the .deb beside this directory; it is moved
# here (sudo apt install ./qmapp_*.deb installs it).
deb:
	@tools/install-deps.sh deb
	@dpkg-buildpackage -us -uc -b
	@mv ../qmapp_$(DEB_VERSION)_*.deb ../qmapp_$(DEB_VERSION)_*.buildinfo ../qmapp_$(DEB_VERSION)_*.changes .
	@mv ../qmapp-dbgsym_$(DEB_VERSION)_*.deb . 2>/dev/null || true
	@ls qmapp_$(DEB_VERSION)_*.deb

bench: build
	@if [ -x $(BUILD)/bench/qm_bench ]; then $(BUILD)/bench/qm_bench; fi

# Composes the background music again into QM_MUSIC.DAT.
music: build
	@cmake --build $(BUILD) --target update-music

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
