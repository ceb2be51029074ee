#!/usr/bin/env bash
# Section of bench/run.sh: mebra's wall time against two I/O floors, its
# write calls against the strict floor's, and its peak resident memory.
#
# RUNS times, in turn, each timed run after `sync`: mebra LOG /O=out /C /R
# /V=SIZE on the 256 MiB log in a fresh directory with an empty out/, then
# the two floors of that run:
#   - the copy floor: `cat` of every catalogue file it wrote into one new
#     file in the same directory (the same file system), plus `cat LOG >
#     /dev/null`;
#   - the strict floor (bench/io_floor.cpp): the log read once, then every
#     file the run produced created and its bytes written in 1 MiB writes,
#     the bytes read into memory before the clock starts. The least any
#     program that makes these files must do, file creation included.
# The ratios are mebra's median wall time over each floor's median. Also
# mebra's user and system time, its peak resident memory on both logs
# (/usr/bin/time -v), the system calls of one run (strace -c, when strace
# is there) and its write calls (write and writev) against the strict
# floor's and against what is allowed: one per 128 KiB of catalogues, two
# per file made, and a hundred.
#
# Needs MEBRA, BENCH_BIG_LOG, BENCH_SMALL_LOG, BENCH_TMP, BENCH_RESULTS and
# RUNS from bench/run.sh. Leaves io_floor.rows and floor_ratio there.
set -euo pipefail

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { awk -F: -v f="$1" '$0 ~ f { gsub(/ /, "", $2); print $2 }' "$2"; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }

# One mebra run with all outputs in a fresh directory, left in place; prints
# "directory seconds peak_kib user_seconds system_seconds".
run_mebra() {
  local log=$1 dir start end status=0
  dir=$(mktemp -d "$BENCH_TMP/mebra-floor.XXXXXX")
  mkdir "$dir/out"
  start=$(now)
  (cd "$dir" && LC_ALL=C /usr/bin/time -v -o "$dir/time.txt" \
    "$MEBRA" "$log" /O=out /C /R /V=SIZE >/dev/null) || status=$?
  end=$(now)
  if [ "$status" -ne 0 ]; then
    echo "bench: mebra ended with exit code $status on $log" >&2
    rm -rf "$dir"
    return 1
  fi
  echo "$dir $(elapsed "$start" "$end") $(field 'Maximum resident set size' "$dir/time.txt")" \
    "$(field 'User time' "$dir/time.txt") $(field 'System time' "$dir/time.txt")"
  rm -f "$dir/time.txt"
}

# The I/O floor of the run in `dir`: its catalogues copied into one new file
# there, and the log read; prints "seconds catalogue_bytes".
io_floor() {
  local dir=$1 log=$2 start end bytes
  bytes=$(find "$dir" -type f -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
  start=$(now)
  find "$dir" -type f -print0 | xargs -0 cat >"$dir.floor"
  cat "$log" >/dev/null
  end=$(now)
  rm -f "$dir.floor"
  echo "$(elapsed "$start" "$end") $bytes"
}

# The strict floor's program, built once beside the log generator.
strict_floor=${MAKE_LOG:-$BENCH_TMP/make_log}
strict_floor=$(dirname "$strict_floor")/io_floor
${CXX:-c++} -std=c++20 -O2 -Wall -Wextra -Werror -o "$strict_floor" \
  "$(dirname "$0")/io_floor.cpp"

# The strict floor of the run in `dir`: prints "seconds files writes".
strict_io_floor() {
  local dir=$1 log=$2 result
  sync
  result=$("$strict_floor" "$log" "$dir" "$dir.strict")
  rm -rf "$dir.strict"
  echo "$result"
}

cat "$BENCH_BIG_LOG" "$BENCH_SMALL_LOG" >/dev/null  # into the page cache
echo "== $RUNS runs on $(basename "$BENCH_BIG_LOG"), each followed by its I/O floors"
walls=() floors=() stricts=() users=() systems=() big_peaks=() small_peaks=()
for ((k = 1; k <= RUNS; ++k)); do
  sync
  read -r dir wall peak user system < <(run_mebra "$BENCH_BIG_LOG")
  [ -n "${dir:-}" ] || exit 1
  sync
  read -r floor bytes < <(io_floor "$dir" "$BENCH_BIG_LOG")
  read -r strict files_made _ < <(strict_io_floor "$dir" "$BENCH_BIG_LOG")
  rm -rf "$dir"
  read -r dir _ small_peak _ < <(run_mebra "$BENCH_SMALL_LOG")
  [ -n "${dir:-}" ] || exit 1
  rm -rf "$dir"
  walls+=("$wall") floors+=("$floor") stricts+=("$strict") users+=("$user")
  systems+=("$system") big_peaks+=("$peak") small_peaks+=("$small_peak")
  printf '  run %d: mebra %6.3f s (user %s s, system %s s)   copy floor %6.3f s (ratio %5.2f)   strict floor %6.3f s (ratio %5.2f)   peak %d KiB (16 MiB log: %d KiB)\n' \
    "$k" "$wall" "$user" "$system" "$floor" \
    "$(awk -v a="$wall" -v b="$floor" 'BEGIN { print a / b }')" "$strict" \
    "$(awk -v a="$wall" -v b="$strict" 'BEGIN { print a / b }')" "$peak" "$small_peak"
done
wall=$(printf '%s\n' "${walls[@]}" | median)
floor=$(printf '%s\n' "${floors[@]}" | median)
strict=$(printf '%s\n' "${stricts[@]}" | median)
strict_ratio=$(awk -v a="$wall" -v b="$strict" 'BEGIN { printf "%.2f", a / b }')
user=$(printf '%s\n' "${users[@]}" | median)
system=$(printf '%s\n' "${systems[@]}" | median)
big_peak=$(printf '%s\n' "${big_peaks[@]}" | median)
small_peak=$(printf '%s\n' "${small_peaks[@]}" | median)
ratio=$(awk -v a="$wall" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')
echo "mebra: median $wall s (user $user s, system $system s)," \
  "$(awk -v n="$bytes" 'BEGIN { printf "%.0f", n / 1048576 }') MiB of catalogues"
echo "copy floor: median $floor s (the catalogues by cat into one file, and the log read)"
echo "strict floor: median $strict s (the log read, then $files_made files made and written in 1 MiB writes); mebra / strict floor $strict_ratio"
echo "peak resident memory: 256 MiB log $big_peak KiB, 16 MiB log $small_peak KiB"

# Write calls (write and writev) in a strace -c summary.
write_calls() { awk '$NF == "write" || $NF == "writev" { n += $4 } END { print n + 0 }' "$1"; }

write_row=""
if command -v strace >/dev/null; then
  dir=$(mktemp -d "$BENCH_TMP/mebra-floor.XXXXXX")
  mkdir "$dir/out"
  (cd "$dir" && strace -f -c -o "$dir.strace" "$MEBRA" "$BENCH_BIG_LOG" \
    /O=out /C /R /V=SIZE >/dev/null)
  echo "system calls of one run (strace -c):" \
    "$(awk '$NF ~ /^(write|writev|openat|close|newfstatat|getdents64|read)$/ { printf "%s %s, ", $NF, $4 }' "$dir.strace" | sed 's/, $//')"
  mebra_writes=$(write_calls "$dir.strace")
  strace -f -c -o "$dir.floor.strace" "$strict_floor" "$BENCH_BIG_LOG" "$dir" "$dir.strict" >/dev/null
  floor_writes=$(write_calls "$dir.floor.strace")
  allowed=$(awk -v b="$bytes" -v f="$files_made" 'BEGIN { printf "%d", b / 131072 + 2 * f + 100 }')
  echo "write calls of one run: mebra $mebra_writes, strict floor $floor_writes" \
    "($files_made files, $(awk -v n="$bytes" 'BEGIN { printf "%.0f", n / 1048576 }') MiB); allowed $allowed"
  write_row="| write calls, 256 MiB log (allowed: 1 per 128 KiB + 2 per file + 100; strict floor $floor_writes) | $mebra_writes | <= $allowed | $(verdict "$mebra_writes <= $allowed") |"
  rm -rf "$dir" "$dir.strict" "$dir.strace" "$dir.floor.strace"
fi

{
  echo "| wall time / copy floor (256 MiB log, all outputs, median of $RUNS alternating runs) | $ratio | <= 3 (aim 1.5) | $(verdict "$ratio <= 3") |"
  echo "| wall time / strict floor (the same runs) | $strict_ratio | <= 2 | $(verdict "$strict_ratio <= 2") |"
  [ -z "$write_row" ] || echo "$write_row"
  echo "| peak resident memory, 256 MiB log, empty out/ | $big_peak KiB | <= 8192 KiB | $(verdict "$big_peak <= 8192") |"
} >"$BENCH_RESULTS/io_floor.rows"
echo "$ratio" >"$BENCH_RESULTS/floor_ratio"
