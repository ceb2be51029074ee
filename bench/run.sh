#!/usr/bin/env bash
# The benchmark (make bench): mebra's figures on large generated logs.
#
# Builds mebra in Release (build-bench/) and the log generator, makes a
# 256 MiB and a 16 MiB log once (cached in bench/data/, keyed by the
# generator's source, so a changed generator makes new logs), then runs each
# section below. A section is one script that prints its measurements as it
# goes and leaves the rows it owns in the figures table as lines
# "| figure | reached | target | verdict |" in "$BENCH_RESULTS/<name>.rows".
# The summary prints that table; the last line is the ratio of mebra's wall
# time to the I/O floor (bench/io_floor.sh). A section finds what it needs
# in the environment: MEBRA (the Release binary), MAKE_LOG (the generator),
# BENCH_BIG_LOG and BENCH_SMALL_LOG, BENCH_TMP, BENCH_RESULTS and RUNS.
#
# Environment: RUNS (default 5), BENCH_BUILD (default build-bench),
# BENCH_TMP (where the runs write, default $TMPDIR or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

export RUNS=${RUNS:-5}
build=${BENCH_BUILD:-build-bench}
export BENCH_TMP=${BENCH_TMP:-${TMPDIR:-/tmp}}
data=bench/data

if [ ! -x /usr/bin/time ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q time
fi
# strace counts the write calls of a run against the strict I/O floor's.
if ! command -v strace >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q strace
fi

echo "== building mebra (Release) in $build/"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMEBRA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target mebra >/dev/null
export MEBRA=$PWD/$build/mebra
export MAKE_LOG=$PWD/$build/make_log
${CXX:-c++} -std=c++20 -O2 -Wall -Wextra -Werror -o "$MAKE_LOG" \
  bench/make_log.cpp bench/log_generator.cpp

mkdir -p "$data"
key=$(cat bench/log_generator.h bench/log_generator.cpp | cksum | cut -d' ' -f1)
export BENCH_BIG_LOG=$PWD/$data/log-256M-$key.log
export BENCH_SMALL_LOG=$PWD/$data/log-16M-$key.log
for job in "$BENCH_BIG_LOG 256M" "$BENCH_SMALL_LOG 16M"; do
  set -- $job
  if [ ! -s "$1" ]; then
    echo "== generating $(basename "$1")"
    rm -f "$data"/log-"$2"-*.log
    "$MAKE_LOG" "$1.part" "$2" 1
    mv "$1.part" "$1"
  fi
done

BENCH_RESULTS=$(mktemp -d "$BENCH_TMP/mebra-bench-results.XXXXXX")
export BENCH_RESULTS
trap 'rm -rf "$BENCH_RESULTS"' EXIT

# ---- Sections: one call line each, in the order their figures are wanted.
bench/io_floor.sh
BENCH_BUILD="$build" bench/instructions.sh "$MEBRA" "$BENCH_SMALL_LOG"
bench/encodings.sh "$MEBRA" "$BENCH_SMALL_LOG" "$RUNS"
bench/directory.sh "$MEBRA" "$MAKE_LOG" "$RUNS" "$BENCH_TMP"  # a full out/ directory
bench/database.sh "$MEBRA" "$BENCH_SMALL_LOG" "$BENCH_BIG_LOG" "$BENCH_TMP"
bench/site.sh "$MEBRA" "$BENCH_BIG_LOG" "$RUNS" "$BENCH_TMP"

# ---- Summary: every section's rows, then the floor ratio as the last line.
echo
echo "| figure | reached | target | verdict |"
echo "|---|---|---|---|"
cat "$BENCH_RESULTS"/*.rows 2>/dev/null || true
echo "wall time / I/O floor (256 MiB log, all outputs): $(cat "$BENCH_RESULTS/floor_ratio")"
