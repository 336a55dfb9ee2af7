# Quorvix Quest — every command a developer needs. `make run` and `make test` work on a
# fresh clone: they install what is missing, configure, build and go.

JOBS        ?= $(shell nproc)
BUILD       := build/release
TEST_BUILD  := build/asan
CLANG_BUILD := build/clang
TSAN_BUILD  := build/tsan
CLANG_CC    ?= clang-16
CLANG_CXX   ?= clang++-16
RESOURCES   := $(CURDIR)/build/Resources
SHOTS_DIR   ?= $(CURDIR)/build/screenshots
CMAKE_FLAGS := -G Ninja -DQV_RESOURCES_DIR=$(RESOURCES)

.PHONY: deps configure content run server test test-asan test-release test-clang test-tsan format-check \
	format screenshots bench fuzz clean

deps:
	@./scripts/install-deps.sh

# The release tree is built with -Werror: the build is promised free of warnings.
configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQV_WERROR=ON >/dev/null

# Generates every picture, font, sound, particle file and question bank into build/Resources.
content: configure
	@cmake --build $(BUILD) -j $(JOBS) --target content

# Without a configured gameServer the game plays against the local reference server (one
# already answering on 127.0.0.1:8642, or one started for this game; scripts/run-game.sh).
run: content
	@cmake --build $(BUILD) -j $(JOBS) --target run_target quorvix_server
	@./scripts/run-game.sh $(BUILD) $(ARGS)

# The reference game server on 127.0.0.1:8642 with its database in build/server-data;
# `make server ARGS="--listen 127.0.0.1:9000 --db /tmp/q.db"` passes options (docs/server.md).
# Facebook sign-ins are proved with the desktop sandbox's secret (scripts/run-game.sh).
SERVER_DATA := $(CURDIR)/build/server-data
SANDBOX_SECRET = $(if $(filter /%,$(XDG_DATA_HOME)),$(XDG_DATA_HOME),$(HOME)/.local/share)/quorvixquest-sandbox/facebook-secret
server: content
	@cmake --build $(BUILD) -j $(JOBS) --target quorvix_server
	@mkdir -p $(SERVER_DATA)
	@$(BUILD)/Server/quorvix_server --db $(SERVER_DATA)/quorvix.db --resources $(RESOURCES) \
	  --init --sandbox --facebook-verify sandbox --facebook-secret-file "$(SANDBOX_SECRET)" $(ARGS)

# Everything CI checks, in this order, stopping at the first failure: the format of the lines
# changed since the format marker, the whole suite under AddressSanitizer and UBSan (GCC), the
# release tree built whole with -Werror (GCC), the whole suite built with clang and -Werror,
# and the threaded parts (server, services, render, end to end) under ThreadSanitizer (clang).
test: deps
	@$(MAKE) --no-print-directory format-check
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-release
	@$(MAKE) --no-print-directory test-clang
	@$(MAKE) --no-print-directory test-tsan

# The main suite alone, the quick check while working.
test-asan: content
	@cmake -S . -B $(TEST_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=ON \
	  -DQV_BUILD_BENCH=OFF -DQV_BUILD_CONTENT=OFF >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Every target of the release tree (game, desktop, server, tools, tests, benchmarks).
test-release: content
	@cmake --build $(BUILD) -j $(JOBS)

# Every target, the content tools and benchmarks included (they run from the release tree).
test-clang: content
	@CC=$(CLANG_CC) CXX=$(CLANG_CXX) cmake -S . -B $(CLANG_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug \
	  -DQV_WERROR=ON >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS)
	@cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Only the test folders with threads of their own, and what they run (the server binary).
TSAN_TESTS := server services render e2e
test-tsan: content
	@CC=$(CLANG_CC) CXX=$(CLANG_CXX) cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug \
	  -DQV_TSAN=ON -DQV_WERROR=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_CONTENT=OFF \
	  "-DQV_TEST_DIRS=$(TSAN_TESTS)" >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(addsuffix _tests,$(TSAN_TESTS))
	@cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The lines changed since the commit in .ci/format-base (and not yet committed) against
# .clang-format; `make format` rewrites them so.
format-check: deps
	@./scripts/check-format.sh

format: deps
	@./scripts/check-format.sh --fix

screenshots: content
	@cmake --build $(BUILD) -j $(JOBS) --target screenshot_tour
	@mkdir -p $(SHOTS_DIR)
	@$(BUILD)/tests/screenshot_tour "$(SHOTS_DIR)" "$(RESOURCES)"
	@echo "screenshots written to $(SHOTS_DIR)"

# Ends with one table of every budgeted figure; fails when a budget is missed.
bench: content
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@./scripts/run-bench.sh $(BUILD)

# Every fuzz target (tests/fuzz) built with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer and run for FUZZ_SECONDS each, FUZZ_JOBS processes at a time,
# from its seed corpus; new inputs and crashes land in build/fuzz/ (tests/fuzz/run.sh).
# `make fuzz FUZZ_TARGETS="kv_store url_decode"` runs only those.
FUZZ_BUILD   := build/fuzz
FUZZ_SECONDS ?= 180
FUZZ_JOBS    ?= 1
FUZZ_TARGETS ?=
FUZZ_FLAGS   := -fsanitize=fuzzer-no-link -fsanitize-ignorelist=$(CURDIR)/tests/fuzz/ubsan-ignorelist.txt
fuzz: content
	@cmake -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
	  -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" \
	  -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_CONTENT=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@./tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

clean:
	rm -rf build
