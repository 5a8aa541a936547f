# `make` builds the release program; `make help` lists every target.
RELEASE_DIR := build
TEST_DIR    := build-test
# Where `make run` starts the editor: its QV.CFG stays there, and make clean
# leaves it alone.
RUN_DIR     := run
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)

# CMake's own make would name every directory it enters.
MAKEFLAGS += --no-print-directory

.PHONY: build help run test deps console-deps emulator-deps build-test install clean

build:
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

help:
	@echo 'make                  build the release program, $(RELEASE_DIR)/qvconfig (nothing installed)'
	@echo 'make run              install what is missing (as root), build, start the editor in $(RUN_DIR)/'
	@echo 'make test             install what is missing (as root), build, run every test'
	@echo 'make install DIR=...  the program into a selector'"'"'s directory, the page under PREFIX;'
	@echo '                      DESTDIR=... prefixes both'
	@echo 'make deps             install what the build and the tests need (as root)'
	@echo 'make bench            the program against dialog; see PERFORMANCE.md'
	@echo 'make fuzz             libFuzzer runs of FUZZ_SECONDS each (needs clang, installed when missing)'
	@echo 'make clean            remove $(RELEASE_DIR)/ and $(TEST_DIR)/ ($(RUN_DIR)/ and its QV.CFG stay)'

deps:
	@bash scripts/install-deps.sh

console-deps: deps
	@bash scripts/install-console-deps.sh

emulator-deps: deps
	@bash scripts/install-emulator-deps.sh

# `make run` and `make test` install what is missing first; `make` alone never does.
ifneq ($(filter run test,$(MAKECMDGOALS)),)
build build-test: | deps
endif

run: build
	@mkdir -p $(RUN_DIR)
	@install -m 755 $(RELEASE_DIR)/qvconfig $(RUN_DIR)/qvconfig
	@./$(RUN_DIR)/qvconfig

build-test:
	@cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON -DQV_WERROR=ON \
	      -DQV_RELEASE_PROGRAM=$(CURDIR)/$(RELEASE_DIR)/qvconfig >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

# Ends with the tests skipped here and why (rows that need root, for anyone else).
test: build build-test console-deps emulator-deps
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)
	@python3 scripts/skipped-tests.py $(TEST_DIR)/Testing/Temporary/LastTest.log

# make install DIR=/path/to/selector [PREFIX=...] [DESTDIR=...]: the sealed
# program beside the selector's QV.CFG, copied as it is, and the manual page
# under $(PREFIX)/share/man/man1. PREFIX: /usr/local for root, ~/.local for
# anyone else. DESTDIR, for a staged install, goes before both.
DIR    ?=
PREFIX ?=
ifneq ($(filter install,$(MAKECMDGOALS)),)
ifeq ($(strip $(DIR)),)
$(error name the selector's directory: make install DIR=/path/to/selector)
endif
endif

install: build
	@PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" bash scripts/install.sh $(RELEASE_DIR)/qvconfig "$(DIR)"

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
