#!/usr/bin/env bash
# Instructions per input byte: mebra run under valgrind's cachegrind (no
# cache simulation) on the 16 MiB benchmark log, writing every catalogue:
#   bench/instructions.sh [MEBRA [LOG]]
# Without arguments it builds mebra in Release (build-bench/) and makes the
# 16 MiB log as bench/run.sh does (cached in bench/data/). Prints the
# instruction count, the functions that take most of it, and the row
#   instructions per input byte (cachegrind, 16 MiB bench log, all outputs)
# with its target. Instruction counts do not change with the load of the
# machine, so the figure can be compared between runs and builds.
#
# Environment: BENCH_BUILD (default build-bench), BENCH_TMP (where the run
# writes, default $TMPDIR or /tmp), TOP (functions listed, default 12).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
tmp_root=${BENCH_TMP:-${TMPDIR:-/tmp}}
target=20

if ! command -v valgrind >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q valgrind
fi

mebra=${1:-}
log=${2:-}
if [ -z "$mebra" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMEBRA_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target mebra >/dev/null
  mebra=$PWD/$build/mebra
fi
mebra=$(realpath "$mebra")
if [ -z "$log" ]; then
  key=$(cat bench/log_generator.h bench/log_generator.cpp | cksum | cut -d' ' -f1)
  log=$PWD/bench/data/log-16M-$key.log
  if [ ! -s "$log" ]; then
    make_log=$PWD/$build/make_log
    mkdir -p "$build" bench/data
    ${CXX:-c++} -std=c++20 -O2 -Wall -Wextra -Werror -o "$make_log" \
      bench/make_log.cpp bench/log_generator.cpp
    rm -f bench/data/log-16M-*.log
    "$make_log" "$log.part" 16M 1
    mv "$log.part" "$log"
  fi
fi
log=$(realpath "$log")

dir=$(mktemp -d "$tmp_root/mebra-instructions.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/out"
(cd "$dir" && LC_ALL=C valgrind --tool=cachegrind --cache-sim=no \
  --cachegrind-out-file="$dir/cachegrind.out" \
  "$mebra" "$log" /O=out /C /R /V=SIZE >/dev/null 2>"$dir/valgrind.txt") || {
  echo "instructions: the run under valgrind failed" >&2
  tail -5 "$dir/valgrind.txt" >&2
  exit 1
}
instructions=$(awk '/I *refs:/ { gsub(/,/, "", $NF); print $NF }' "$dir/valgrind.txt")
bytes=$(stat -c %s "$log")
per_byte=$(awk -v i="$instructions" -v b="$bytes" 'BEGIN { printf "%.1f", i / b }')

echo "== instructions: $instructions on $(basename "$log") ($bytes bytes); the largest shares:"
cg_annotate "$dir/cachegrind.out" 2>/dev/null |
  awk '/file:function/ { on = 1; getline; next }
       on && NF == 0 { exit }
       on { print "  " $0 }' | head -n "${TOP:-12}"
verdict=$(awk -v v="$per_byte" -v t="$target" 'BEGIN { print (v <= t) ? "met" : "MISSED" }')
echo "instructions per input byte (cachegrind, 16 MiB bench log, all outputs): $per_byte" \
  "(target <= $target: $verdict)"
# A row of make bench's summary table.
if [ -n "${BENCH_RESULTS:-}" ]; then
  echo "| instructions per input byte (cachegrind, 16 MiB bench log, all outputs) | $per_byte | <= $target (aim 12) | $verdict |" \
    >"$BENCH_RESULTS/instructions.rows"
fi
