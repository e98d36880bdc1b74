# The README's commands, as thin wrappers over CMake.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bench build deps-build deps-test deps-bench clean soak fuzz

deps-build:
	bash scripts/install-deps.sh build

deps-test:
	bash scripts/install-deps.sh test

deps-bench:
	bash scripts/install-deps.sh bench

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: deps-build $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/brondavi

test: deps-test $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DBRONDAVI_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD) -DBRONDAVI_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# A million clock ticks of random play, with the rules checked after every event.
soak: deps-test $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DBRONDAVI_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS) --target test_soak
	BRONDAVI_SOAK_TICKS=1000000 ./$(BUILD)/tests/test_soak

# Ten million key events through the key mapping, on real keymaps of several layouts.
fuzz: deps-test
	cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	./build-fuzz/fuzz_keycode -runs=10000000 -print_final_stats=1
