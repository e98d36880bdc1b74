# The README's commands, as thin wrappers over CMake.
# GTK=3 builds the game on GTK 3, in build-gtk3/ (GTK 2, the default, in
# build/). `make run` without GTK= takes GTK 2 where its development files
# can be installed and GTK 3 where they cannot, and says which.
ifeq ($(origin GTK),undefined)
ifneq ($(filter run build,$(MAKECMDGOALS)),)
GTK := $(shell bash scripts/install-deps.sh gtk)
GTK_SAID := $(info Building on GTK $(GTK), which this release has (GTK=2 or GTK=3 chooses))
endif
endif
GTK ?= 2
ifeq ($(GTK),2)
BUILD ?= build
ASAN_BUILD ?= build-asan
else
BUILD ?= build-gtk$(GTK)
ASAN_BUILD ?= build-gtk$(GTK)-asan
endif
export GTK
JOBS ?= $(shell nproc)

.PHONY: run test bench build package deps-build deps-test deps-bench deps-package clean soak fuzz test-asan test-debian13 test-debian14

deps-build:
	bash scripts/install-deps.sh build

deps-test:
	bash scripts/install-deps.sh test

deps-bench:
	bash scripts/install-deps.sh bench

deps-package:
	bash scripts/install-deps.sh package

# One build folder serves `make run` and `make test`. A new folder is set up
# without the tests, so that running the game needs only the build's packages;
# `make test` turns them on once, and `make run` then leaves them on and builds
# the game alone, so going from one command to the other rebuilds nothing.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DBRONDAVI_TESTS=OFF -DBRONDAVI_GTK=$(GTK)

build: deps-build $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target brondavi

run: build
	./$(BUILD)/src/brondavi

test: deps-test $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DBRONDAVI_TESTS=ON -DBRONDAVI_GTK=$(GTK)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD) -DBRONDAVI_BENCH=ON -DBRONDAVI_GTK=$(GTK)
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

# The package is built in a tree of its own, without the tests, so that packaging
# needs neither the test packages nor the settings of the development build.
# The GTK 3 build is the package brondavi-gtk3 (cmake/Package.cmake says why).
ifeq ($(GTK),2)
PACKAGE_BUILD ?= build-package
PACKAGE_NAME := brondavi
else
PACKAGE_BUILD ?= build-package-gtk$(GTK)
PACKAGE_NAME := brondavi-gtk$(GTK)
endif
package: deps-package
	cmake -S . -B $(PACKAGE_BUILD) -DBRONDAVI_TESTS=OFF -DBRONDAVI_GTK=$(GTK)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack
	@echo "Install it with: sudo apt-get install ./$$(ls $(PACKAGE_BUILD)/$(PACKAGE_NAME)_*.deb)"

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD) $(ASAN_BUILD) build-fuzz

# A million clock ticks of random play, with the rules checked after every event.
soak: deps-test $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DBRONDAVI_TESTS=ON -DBRONDAVI_GTK=$(GTK)
	cmake --build $(BUILD) -j $(JOBS) --target test_soak
	BRONDAVI_SOAK_TICKS=1000000 ./$(BUILD)/tests/test_soak

# Ten million key events through the key mapping, on real keymaps of several layouts.
fuzz: deps-test
	cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	./build-fuzz/fuzz_keycode -runs=10000000 -print_final_stats=1

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
# The toolkit's own leaks are listed, each with its reason, in tests/lsan.supp.
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
test-asan: deps-test
	cmake -S . -B $(ASAN_BUILD) -DBRONDAVI_TESTS=ON -DBRONDAVI_GTK=$(GTK) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_C_FLAGS="$(SANITIZE)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# `make test` and `make test-asan` again, in a fresh root of Debian 13 or of
# Debian 14 (testing), made from this machine's Debian mirror and kept outside
# the repository (scripts/debian-check.sh). Testing changes every day: where its
# root or its packages cannot be had today, its check says why and exits with 77.
test-debian13:
	bash scripts/debian-check.sh 13 trixie

test-debian14:
	bash scripts/debian-check.sh 14 forky --testing
