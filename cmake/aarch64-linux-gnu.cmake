# Cross-build for 64-bit ARM Linux with Debian's cross compiler, against the
# arm64 libraries of a multiarch system (libc6:arm64, libstdc++6:arm64,
# libsqlite3-dev:arm64), run under qemu-user. It compiles the portable paths
# that x86 builds never take (no SSE2), as on ARM Macs.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 CACHE STRING "")
