# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
EXAMPLE ?= examples/small.levels
EXAMPLE_BOARD ?= 2

.PHONY: all build run test bench bench-collection test-sanitize test-tsan fuzz fuzz-short fuzz-build clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/sokosolve $(EXAMPLE) $(EXAMPLE_BOARD)

test: build
	tests/setup_gtest.sh $(BUILD) $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The four programs to $(PREFIX)/bin and their manual pages to
# $(PREFIX)/share/man/man1, below $(DESTDIR) when it is set (for packaging).
PREFIX ?= /usr/local
.PHONY: install
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# BENCH_ARGS: e.g. -r 5 -p 105 -m - OLD_PROGRAM $(BUILD)/sokosolve to compare
# two builds, alternating, with medians of five runs.
bench: build
	./$(BUILD)/bench/sokobench $(BENCH_ARGS)

# The tests again under AddressSanitizer and UBSan; every report aborts the
# process, so its test fails. AddressSanitizer writes to log files, which
# must hold nothing but the warning of the one allocation that is meant to
# fail (the table of -x 31 -l 127, which the program reports itself): the e2e
# cases compare standard error byte for byte, so the warning must not land
# there. UBSan reports go to standard error. Leak checking is off: the table,
# the cursors and the push lists are allocated once and never freed, by design.
SANITIZE_LOGS = $(CURDIR)/build-sanitize/sanitizer-logs
test-sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSOKO_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	tests/setup_gtest.sh build-sanitize $(JOBS)
	rm -rf $(SANITIZE_LOGS) && mkdir -p $(SANITIZE_LOGS)
	@status=0; \
	cd build-sanitize && \
	ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:abort_on_error=1:log_path=$(SANITIZE_LOGS)/asan \
	UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
	ctest --output-on-failure -j $(JOBS) || status=1; \
	for log in $(SANITIZE_LOGS)/*; do \
	  [ -f "$$log" ] || continue; \
	  if grep -qvE '^==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes$$' "$$log"; then \
	    echo "sanitizer report in $$log:"; cat "$$log"; status=1; \
	  fi; \
	done; \
	if [ $$status -eq 0 ]; then echo "test-sanitize: no sanitizer report"; fi; \
	exit $$status

# The tests of -j (the searches of several processors) built with
# ThreadSanitizer; every report aborts the process, so its test fails. The
# workers are processes sharing the table and a control block of atomics:
# the sanitizer checks each process, not what they share.
test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSOKO_TSAN=ON
	cmake --build build-tsan -j $(JOBS)
	tests/setup_gtest.sh build-tsan $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:abort_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'
TSAN_TESTS = Parallel

# libFuzzer targets (fuzz/): each runs for FUZZ_TIME seconds from the seed
# corpus and the kept regression inputs; new inputs and crashes stay in the
# build folder. fuzz-short is the pass of CI.
FUZZ_BUILD = build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS = reader keys cli search bound
FUZZ_MAX_LEN_reader = 20000
FUZZ_MAX_LEN_keys = 4096
FUZZ_MAX_LEN_cli = 512
FUZZ_MAX_LEN_search = 4096
FUZZ_MAX_LEN_bound = 256

fuzz-build:
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	$(MAKE) --no-print-directory $(addprefix fuzz-run-,$(FUZZ_TARGETS)) FUZZ_TIME=$(FUZZ_TIME)

fuzz-short:
	$(MAKE) --no-print-directory fuzz FUZZ_TIME=20

# The cli target works in a scratch folder of its own, so every path is absolute.
fuzz-run-%:
	mkdir -p $(FUZZ_BUILD)/corpus/$* $(FUZZ_BUILD)/artifacts
	@echo "fuzz_$*: $(FUZZ_TIME) s"
	$(CURDIR)/$(FUZZ_BUILD)/fuzz_$* -max_total_time=$(FUZZ_TIME) -timeout=10 -rss_limit_mb=2048 \
	  -max_len=$(FUZZ_MAX_LEN_$*) -close_fd_mask=3 -print_final_stats=1 \
	  -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/artifacts/$*- \
	  $(CURDIR)/$(FUZZ_BUILD)/corpus/$* $(CURDIR)/fuzz/corpus/$* $(wildcard $(CURDIR)/fuzz/regressions/$*)

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-fuzz

# Collection counts with the lower bound: every board of each collection
# with a time limit per board, four at a time (bench/collection.sh).
COLLECTION_SECONDS ?= 10
bench-collection: build
	@for c in microban microban2; do \
	  f=../shared/levels/$$c.levels; [ -f $$f ] || f=../../shared/levels/$$c.levels; \
	  [ -f $$f ] || continue; \
	  printf '%s -a: ' $$c; bench/collection.sh ./$(BUILD)/sokosolve $$f $(COLLECTION_SECONDS) -a | tail -1; \
	done
