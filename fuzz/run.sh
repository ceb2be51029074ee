#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for the given number of seconds:
#   fuzz/run.sh [SECONDS]        (make fuzz SECONDS=60)
# Each target first replays its saved findings (fuzz/regressions/TARGET/),
# then fuzzes from its seed corpus (fuzz/corpus/TARGET/) and the fixture
# logs, with the log tokens of fuzz/mebra.dict, into a work corpus
# (fuzz/corpus-work/TARGET/, not kept in git). A crash, a hang of more than
# 10 s or a leak stops the script with a non-zero status; the input is saved
# under fuzz/corpus-work/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD:-build-fuzz}
targets=(fuzz_run fuzz_menu fuzz_tracker)

# clang and its fuzzer runtime (installed when missing, as root).
tools/deps.sh fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMEBRA_FUZZ=ON -DMEBRA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

artifacts=fuzz/corpus-work/artifacts
mkdir -p "$artifacts"
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  work="fuzz/corpus-work/$target"
  mkdir -p "$work"
  fuzz/add_fixtures.sh "$target" "$work"
  if compgen -G "fuzz/regressions/$target/*" >/dev/null; then
    echo "== $target: replaying fuzz/regressions/$target/"
    "$binary" -timeout=10 fuzz/regressions/"$target"/*
  fi
  echo "== $target: fuzzing for $seconds s"
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/mebra.dict -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$work" "fuzz/corpus/$target"
done
echo "fuzz: ${#targets[@]} targets ran $seconds s each without a finding"
