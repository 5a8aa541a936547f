# The two commands of the README: `make run` and `make test`.
RELEASE_DIR := build
TEST_DIR    := build-test
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps console-deps emulator-deps build build-test install clean

deps:
	@bash scripts/install-deps.sh

console-deps: deps
	@bash scripts/install-console-deps.sh

emulator-deps: deps
	@bash scripts/install-emulator-deps.sh

build: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	./$(RELEASE_DIR)/qvconfig

build-test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON -DQV_WERROR=ON \
	      -DQV_RELEASE_PROGRAM=$(CURDIR)/$(RELEASE_DIR)/qvconfig >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build build-test console-deps emulator-deps
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# make install DIR=/path/to/selector [PREFIX=...]: the sealed program beside
# the selector's QV.CFG, copied as it is (a strip would break its seal), and
# the manual page under $(PREFIX)/share/man/man1. PREFIX: /usr/local for
# root, ~/.local for anyone else.
DIR    ?=
PREFIX ?=
ifneq ($(filter install,$(MAKECMDGOALS)),)
ifeq ($(strip $(DIR)),)
$(error name the selector's directory: make install DIR=/path/to/selector)
endif
endif

install: build
	@PREFIX="$(PREFIX)" bash scripts/install.sh $(RELEASE_DIR)/qvconfig "$(DIR)"

clean:
	rm -rf $(RELEASE_DIR) $(TEST_DIR)

# libFuzzer runs, FUZZ_SECONDS each (FUZZ_TARGETS=name picks some); needs clang, installed when missing.
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_TARGETS ?=

.PHONY: fuzz
fuzz:
	@FUZZ_DIR=$(FUZZ_DIR) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGETS="$(FUZZ_TARGETS)" JOBS=$(JOBS) \
	  bash scripts/fuzz.sh

# qvconfig against dialog in a pseudo-terminal; see PERFORMANCE.md.
BENCH_RUNS  ?= 10
BENCH_QUICK ?=
.PHONY: bench
bench: build
	@bash scripts/install-deps.sh bench
	python3 bench/bench.py $(RELEASE_DIR)/qvconfig --runs $(BENCH_RUNS) $(if $(BENCH_QUICK),--quick)
