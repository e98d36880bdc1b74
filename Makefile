# The README's commands, as thin wrappers over CMake.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bench build package deps-build deps-test deps-bench deps-package clean

deps-build:
	bash scripts/install-deps.sh build

deps-test:
	bash scripts/install-deps.sh test

deps-bench:
	bash scripts/install-deps.sh bench

deps-package:
	bash scripts/install-deps.sh package

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DBRONDAVI_TESTS=OFF

build: deps-build $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: deps-build
	cmake -S . -B $(BUILD) -DBRONDAVI_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/src/brondavi

test: deps-test $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DBRONDAVI_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD) -DBRONDAVI_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

# The package is built in a tree of its own, without the tests, so that packaging
# needs neither the test packages nor the settings of the development build.
PACKAGE_BUILD ?= build-package
package: deps-package
	cmake -S . -B $(PACKAGE_BUILD) -DBRONDAVI_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack
	@echo "Install it with: sudo apt-get install ./$$(ls $(PACKAGE_BUILD)/brondavi_*.deb)"

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
