# Thin wrapper around CMake: `make demo` and `make test` are all a newcomer needs.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build demo test test-sanitize test-arm64 test-portable bench fuzz format format-check clean windows test-windows

all: build

# Each target first installs what it needs and is missing (tools/deps.sh
# holds the lists; as root with apt-get, otherwise it prints the command).
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Runs mebra on the sample log; the catalogues land in build/demo/. Builds
# the program alone, not the tests.
demo:
	tools/deps.sh demo
	$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target mebra
	rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo/out
	cp examples/sample.log $(BUILD)/demo/
	cd $(BUILD)/demo && ../mebra sample.log /O=out /C=out /R /V=SIZE /S=out/catalog.db /H=out/site
	@echo "--- catalogues written to $(BUILD)/demo/out (Shift-JIS, CR LF; the database UTF-8):"
	@ls -l $(BUILD)/demo/out
	@echo "--- a search of the database: mebra /S=out/catalog.db /F=LZH"
	cd $(BUILD)/demo && ../mebra /S=out/catalog.db /F=LZH
	@echo "--- the catalogue as a web site (no server needed): open in a browser"
	@echo "    file://$(abspath $(BUILD))/demo/out/site/index.html"

# Configured again each time, so that a GoogleTest installed since the last
# configuration is found.
test:
	tools/deps.sh test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DMEBRA_REQUIRE_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Windows: a cross build with mingw-w64 (cmake/mingw-w64-x86_64.cmake),
# tested under wine in a private prefix under $(WINDOWS_BUILD)/wine.
WINDOWS_BUILD ?= build-windows
WINE_DIR = $(abspath $(WINDOWS_BUILD))/wine

$(WINDOWS_BUILD)/CMakeCache.txt:
	tools/deps.sh windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/tests/windows/wine-run

# SQLite for mebra.exe, made once from Debian's source package and kept here.
SQLITE_AMALGAMATION = $(WINDOWS_BUILD)/sqlite/sqlite3.c
$(SQLITE_AMALGAMATION):
	tools/deps.sh windows
	cmake/sqlite-amalgamation.sh $(WINDOWS_BUILD)/sqlite
$(WINDOWS_BUILD)/CMakeCache.txt windows test-windows: | $(SQLITE_AMALGAMATION)

windows: $(WINDOWS_BUILD)/CMakeCache.txt
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target mebra

# The unit tests under wine, then runs of mebra.exe compared with the native
# build's; wine's server is ended whatever the result.
test-windows: $(BUILD)/CMakeCache.txt $(WINDOWS_BUILD)/CMakeCache.txt
	tools/deps.sh windows
	cmake --build $(BUILD) -j $(JOBS) --target mebra
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	export MEBRA_WINE_DIR=$(WINE_DIR); status=0; \
	(cd $(WINDOWS_BUILD) && ctest --output-on-failure) || status=1; \
	tests/windows/run_e2e.sh $(WINDOWS_BUILD) $(BUILD) || status=1; \
	tests/windows/wine-run --kill; exit $$status

# ARM64: a cross build with Debian's aarch64 compiler against the system's
# arm64 libraries (multiarch), its tests run under qemu-user, then its runs
# compared with the native build's. It compiles the portable paths that an
# x86 build never takes.
ARM64_BUILD ?= build-arm64

$(ARM64_BUILD)/CMakeCache.txt:
	tools/deps.sh arm64
	cmake -S . -B $(ARM64_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DMEBRA_REQUIRE_TESTS=ON

test-arm64: $(BUILD)/CMakeCache.txt $(ARM64_BUILD)/CMakeCache.txt
	tools/deps.sh arm64
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	cd $(ARM64_BUILD) && ctest --output-on-failure --no-tests=error
	tests/arm64/compare.sh $(BUILD) $(ARM64_BUILD)

# The portable paths on this machine: a build without the SSE2 paths (the
# plain twins, which an ARM build takes), and its tests.
PORTABLE_BUILD ?= build-portable

test-portable:
	tools/deps.sh test
	cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DMEBRA_REQUIRE_TESTS=ON -DMEBRA_PORTABLE=ON
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	cd $(PORTABLE_BUILD) && ctest --output-on-failure --no-tests=error \
	  -j $(JOBS) -E browser_site

test-sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DMEBRA_SANITIZE=ON"

bench:
	./bench/run.sh

fuzz:
	./fuzz/run.sh $(or $(SECONDS),60)

FORMATTED = git ls-files 'src/*.cpp' 'src/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' \
  'bench/*.h' 'tests/*.cpp' 'tests/*.h'

format:
	clang-format -i $$($(FORMATTED))

# Fails when `make format` would change a file.
format-check:
	clang-format --dry-run --Werror $$($(FORMATTED))

clean:
	rm -rf build build-*
