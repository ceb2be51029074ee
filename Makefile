# Thin wrapper around CMake: `make demo` and `make test` are all a newcomer needs.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build demo test test-sanitize bench fuzz format clean windows

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Runs mebra on the sample log; the catalogues land in build/demo/.
demo: build
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo/out
	cp examples/sample.log $(BUILD)/demo/
	cd $(BUILD)/demo && ../mebra sample.log /O=out /C /R /V=SIZE
	@echo "--- catalogues written to $(BUILD)/demo/out:"
	@ls -l $(BUILD)/demo/out

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Windows: a cross build with mingw-w64 (cmake/mingw-w64-x86_64.cmake).
WINDOWS_BUILD ?= build-windows

$(WINDOWS_BUILD)/CMakeCache.txt:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DMEBRA_TESTS=OFF

windows: $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target mebra

test-sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DMEBRA_SANITIZE=ON"

bench:
	./bench/run.sh

fuzz:
	./fuzz/run.sh $(or $(SECONDS),60)

format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'fuzz/*.cpp' 'bench/*.cpp')

clean:
	rm -rf build build-*
