#!/usr/bin/env bash
# Runs the ARM64 build (under qemu-user) and the native build over the same
# inputs and compares every file, the screen and the exit code: the
# fixtures, the fuzzing corpus, changed copies of the session logs and a
# generated archive log (bench/compare_outputs.sh).
#   tests/arm64/compare.sh NATIVE_BUILD_DIR ARM64_BUILD_DIR
set -euo pipefail
native=${1:?usage: $0 NATIVE_BUILD_DIR ARM64_BUILD_DIR}
arm64=${2:?usage: $0 NATIVE_BUILD_DIR ARM64_BUILD_DIR}
cd "$(dirname "$0")/../.."

cmake --build "$native" -j "$(nproc 2>/dev/null || echo 2)" --target mebra >/dev/null
arm64=$(cd "$arm64" && pwd)
printf '#!/bin/sh\nexec qemu-aarch64 %s "$@"\n' "$arm64/mebra" >"$arm64/mebra-qemu"
chmod +x "$arm64/mebra-qemu"

# A generated archive of many SIGs and boards, made by the host's compiler.
${CXX:-c++} -std=c++20 -O2 -o "$arm64/make_log" bench/make_log.cpp bench/log_generator.cpp
[ -s "$arm64/archive-4M.log" ] || "$arm64/make_log" "$arm64/archive-4M.log" 4M 3 >/dev/null

MUTANTS=${MUTANTS:-5} bench/compare_outputs.sh "$native/mebra" "$arm64/mebra-qemu" \
  "$arm64/archive-4M.log"
