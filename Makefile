# Tallowen: set-up, build, run and test.
#   make run    install what is missing, build, start the program
#   make test   install what is missing, build with sanitizers, run every test
#   make contract  rewrite the page's contract from the command table

BUILD_DIR ?= build
TEST_BUILD_DIR ?= build-test
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps ui build run test bench contract clean

all: build

deps:
	@bash scripts/timed set-up bash scripts/install-deps

# The page: built when the page project exists; its output is embedded.
ui: deps
	@if [ -f ui/package.json ]; then bash scripts/timed "page build" bash -c 'cd ui && npm run build'; fi

build: deps ui
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLOWEN_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/tallowen $(ARGS)

test: deps ui
	@bash scripts/test-all $(TEST_BUILD_DIR) $(JOBS)

bench: deps ui
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLOWEN_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tallowen_bench tallowen
	./$(BUILD_DIR)/tallowen_bench --benchmark_out=$(BUILD_DIR)/bench-results.json --benchmark_out_format=json
	@python3 bench/bench_table.py $(BUILD_DIR)/bench-results.json
	@if [ -f ui/package.json ]; then cd ui && TALLOWEN_BIN=../$(BUILD_DIR)/tallowen node bench/page_batch_export.mjs && TALLOWEN_BIN=../$(BUILD_DIR)/tallowen node bench/page_pdf.mjs; fi

# The page's contract, written from the command table.
contract: deps
	cmake -S . -B $(TEST_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALLOWEN_SANITIZE=ON -DTALLOWEN_BUILD_BENCH=OFF
	cmake --build $(TEST_BUILD_DIR) -j $(JOBS) --target tallowen_contract
	./$(TEST_BUILD_DIR)/tallowen_contract --write ui/src/api/generated/contract.ts

clean:
	rm -rf $(BUILD_DIR) $(TEST_BUILD_DIR)
