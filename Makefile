# Quorvix Quest — every command a developer needs. `make run` and `make test` work on a
# fresh clone: they install what is missing, configure, build and go.

JOBS        ?= $(shell nproc)
BUILD       := build/release
TEST_BUILD  := build/asan
RESOURCES   := $(CURDIR)/build/Resources
SHOTS_DIR   ?= $(CURDIR)/build/screenshots
CMAKE_FLAGS := -G Ninja -DQV_RESOURCES_DIR=$(RESOURCES)

.PHONY: deps configure content run test screenshots bench clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release >/dev/null

# Generates every picture, font, sound, particle file and question bank into build/Resources.
content: configure
	@cmake --build $(BUILD) -j $(JOBS) --target content

run: content
	@cmake --build $(BUILD) -j $(JOBS) --target run_target
	@./scripts/run-game.sh $(BUILD) $(ARGS)

test: content
	@cmake -S . -B $(TEST_BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON \
	  -DQV_BUILD_BENCH=OFF -DQV_BUILD_CONTENT=OFF >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

screenshots: content
	@cmake --build $(BUILD) -j $(JOBS) --target screenshot_tour
	@mkdir -p $(SHOTS_DIR)
	@$(BUILD)/tests/screenshot_tour "$(SHOTS_DIR)" "$(RESOURCES)"
	@echo "screenshots written to $(SHOTS_DIR)"

# Ends with one table of every budgeted figure; fails when a budget is missed.
bench: content
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@./scripts/run-bench.sh $(BUILD)

clean:
	rm -rf build
