#!/usr/bin/env bash
# The benchmark (make bench): mebra against `wc -l` on a large generated log.
#
# Builds mebra in Release (build-bench/) and the log generator, makes a
# 256 MiB and a 16 MiB log once (cached in bench/data/, keyed by the
# generator's source, so a changed generator makes new logs), then times,
# RUNS times each and in turn:
#   (a) mebra LOG /O=out /C /R /V=SIZE   in a fresh temporary directory
#   (b) wc -l LOG
# on the 256 MiB log, and reports the median throughput of each, the ratio
# of their times (a/b) and mebra's peak resident memory on both logs
# (/usr/bin/time -v). The last line states the ratio.
#
# Environment: RUNS (default 5), BENCH_BUILD (default build-bench),
# BENCH_TMP (where the runs write, default $TMPDIR or /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
build=${BENCH_BUILD:-build-bench}
tmp_root=${BENCH_TMP:-${TMPDIR:-/tmp}}
data=bench/data

if [ ! -x /usr/bin/time ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q time
fi

echo "== building mebra (Release) in $build/"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMEBRA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target mebra >/dev/null
mebra=$PWD/$build/mebra
make_log=$PWD/$build/make_log
${CXX:-c++} -std=c++20 -O2 -Wall -Wextra -Werror -o "$make_log" \
  bench/make_log.cpp bench/log_generator.cpp

mkdir -p "$data"
key=$(cat bench/log_generator.h bench/log_generator.cpp | cksum | cut -d' ' -f1)
big=$PWD/$data/log-256M-$key.log
small=$PWD/$data/log-16M-$key.log
for job in "$big 256M" "$small 16M"; do
  set -- $job
  if [ ! -s "$1" ]; then
    echo "== generating $(basename "$1")"
    rm -f "$data"/log-"$2"-*.log
    "$make_log" "$1.part" "$2" 1
    mv "$1.part" "$1"
  fi
done
cat "$big" "$small" >/dev/null  # into the page cache, for both contenders

bytes_of() { stat -c %s "$1"; }
now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f", n / 1048576 / t }'; }

# One mebra run in a fresh directory; prints
# "seconds peak_kib user_seconds system_seconds output_bytes".
run_mebra() {
  local log=$1 dir start end
  dir=$(mktemp -d "$tmp_root/mebra-bench.XXXXXX")
  mkdir "$dir/out"
  local status=0
  start=$(now)
  (cd "$dir" && LC_ALL=C /usr/bin/time -v -o "$dir/time.txt" \
    "$mebra" "$log" /O=out /C /R /V=SIZE >/dev/null) || status=$?
  end=$(now)
  local peak user system output
  peak=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$dir/time.txt")
  user=$(awk -F: '/User time/ { gsub(/ /, "", $2); print $2 }' "$dir/time.txt")
  system=$(awk -F: '/System time/ { gsub(/ /, "", $2); print $2 }' "$dir/time.txt")
  rm "$dir/time.txt"
  output=$(find "$dir" -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
  rm -rf "$dir"
  if [ "$status" -ne 0 ]; then
    echo "bench: mebra ended with exit code $status on $log" >&2
    echo "failed 0 0 0 0"
    return
  fi
  echo "$(elapsed "$start" "$end") $peak $user $system $output"
}

# Writing `bytes` into one new file with dd in 32 KiB blocks; prints seconds.
# What the kernel alone needs to store the catalogues (fewer, larger writes
# than mebra's, into one file instead of hundreds).
run_dd() {
  local file start end
  file=$(mktemp "$tmp_root/mebra-bench-dd.XXXXXX")
  start=$(now)
  dd if=/dev/zero of="$file" bs=32768 count=$(($1 / 32768)) status=none
  end=$(now)
  rm -f "$file"
  elapsed "$start" "$end"
}

run_wc() {
  local start end
  start=$(now)
  wc -l "$1" >/dev/null
  end=$(now)
  elapsed "$start" "$end"
}

big_bytes=$(bytes_of "$big")
small_bytes=$(bytes_of "$small")
echo "== $runs runs on $(basename "$big") ($big_bytes bytes)"
mebra_times=()
wc_times=()
big_peaks=()
small_peaks=()
user_times=()
system_times=()
dd_times=()
for ((k = 1; k <= runs; ++k)); do
  read -r t peak user system output_bytes < <(run_mebra "$big")
  [ "$t" = failed ] && exit 1
  w=$(run_wc "$big")
  mebra_times+=("$t")
  wc_times+=("$w")
  big_peaks+=("$peak")
  user_times+=("$user")
  system_times+=("$system")
  dd_times+=("$(run_dd "$output_bytes")")
  read -r small_t small_run_peak _ < <(run_mebra "$small")
  [ "$small_t" = failed ] && exit 1
  small_peaks+=("$small_run_peak")
  printf '  run %d: mebra %8.3f s   wc -l %8.3f s   mebra peak %d KiB (16 MiB log: %d KiB)\n' \
    "$k" "$t" "$w" "$peak" "$small_run_peak"
done
# The peaks vary a little from run to run; the medians are compared.
big_peak=$(printf '%s\n' "${big_peaks[@]}" | median)
small_peak=$(printf '%s\n' "${small_peaks[@]}" | median)

mebra_median=$(printf '%s\n' "${mebra_times[@]}" | median)
user_median=$(printf '%s\n' "${user_times[@]}" | median)
system_median=$(printf '%s\n' "${system_times[@]}" | median)
dd_median=$(printf '%s\n' "${dd_times[@]}" | median)
wc_median=$(printf '%s\n' "${wc_times[@]}" | median)
ratio=$(awk -v a="$mebra_median" -v b="$wc_median" 'BEGIN { printf "%.1f", a / b }')
spread=$(awk -v a="$small_peak" -v b="$big_peak" 'BEGIN { d = b - a; if (d < 0) d = -d; printf "%.1f", 100 * d / a }')

BENCH_BUILD="$build" BENCH_TMP="$tmp_root" bench/instructions.sh "$mebra" "$small"
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }
echo
echo "mebra  (a): median $(rate "$big_bytes" "$mebra_median") MiB/s ($mebra_median s)"
echo "     user $user_median s, system $system_median s;" \
  "catalogues written: $(awk -v n="$output_bytes" 'BEGIN { printf "%.0f", n / 1048576 }') MiB"
echo "wc -l  (b): median $(rate "$big_bytes" "$wc_median") MiB/s ($wc_median s)"
echo "dd of the catalogues' size into one file: median $dd_median s" \
  "(ratio $(awk -v a="$dd_median" -v b="$wc_median" 'BEGIN { printf "%.1f", a / b }') to wc -l by itself)"
echo "peak resident memory of mebra: 16 MiB log $small_peak KiB, 256 MiB log $big_peak KiB" \
  "(differ by $spread %)"
echo "  target: under 4096 KiB: $(verdict "$big_peak < 4096 && $small_peak < 4096");" \
  "within 10 % between the logs: $(verdict "$spread <= 10")"
echo "  target: ratio at most 10: $(verdict "$ratio <= 10")"
echo "ratio a/b (mebra time / wc -l time, 256 MiB log): $ratio"
