#!/usr/bin/env bash
# The bench's section on a full catalogue directory (run by bench/run.sh):
#   bench/directory.sh MEBRA MAKE_LOG [RUNS [TMP]]
#
# A long-time user's archive (make_log ... archive: short lists of thousands
# of distinct boards), 4 MiB and 16 MiB, is run with
#   mebra LOG /O=out /C=csv /R /V=SIZE
# once with out/ empty and once with out/ already holding 40,000 files: most
# of them other boards' files, one in ten of the run's own board names in
# another letter case (those the run continues). RUNS times each, in turn;
# the rows give the ratio of the median times (full ÷ empty) and what the
# directory's 40,000 names add to mebra's peak resident memory, per name.
set -euo pipefail
cd "$(dirname "$0")/.."

mebra=$1
make_log=$2
runs=${3:-5}
tmp_root=${4:-${TMPDIR:-/tmp}}
data=bench/data
files_in_out=40000

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
thousands() { echo "$1" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta'; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }

work=$(mktemp -d "$tmp_root/mebra-bench-dir.XXXXXX")
trap 'rm -rf "$work"' EXIT

key=$(cat bench/log_generator.h bench/log_generator.cpp bench/make_log.cpp | cksum | cut -d' ' -f1)
mkdir -p "$data"

# One run in $work/run, whose out/ is a copy of $2 (or empty); prints
# "seconds peak_kib".
run_once() {
  local log=$1 template=$2 start end status=0
  rm -rf "$work/run"
  mkdir -p "$work/run/csv"
  if [ -n "$template" ]; then cp -a "$template" "$work/run/out"; else mkdir "$work/run/out"; fi
  start=$(now)
  (cd "$work/run" && LC_ALL=C /usr/bin/time -v -o "$work/time.txt" \
    "$mebra" "$log" /O=out /C=csv /R /V=SIZE >/dev/null) || status=$?
  end=$(now)
  if [ "$status" -ne 0 ]; then
    echo "bench: mebra ended with exit code $status on $log" >&2
    exit 1
  fi
  echo "$(elapsed "$start" "$end") $(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")"
}

rows=()
table=()
memory=()
for size in 4M 16M; do
  log=$PWD/$data/archive-$size-$key.log
  if [ ! -s "$log" ]; then
    echo "== generating $(basename "$log")"
    rm -f "$data"/archive-"$size"-*.log
    "$make_log" "$log.part" "$size" 1 archive
    mv "$log.part" "$log"
  fi
  cat "$log" >/dev/null

  # The run's own board names, from a run into an empty directory; one in
  # ten of them goes into the full directory in another letter case, with
  # a line of its own to be continued.
  run_once "$log" "" >/dev/null
  boards=$(find "$work/run/out" -name '*.LST' | wc -l)
  full=$work/full-$size
  rm -rf "$full"
  mkdir "$full"
  (cd "$work/run/out" && ls) | grep '\.LST$' | awk 'NR % 10 == 1' |
    tr 'A-Za-z' 'a-zA-Z' >"$work/own.txt"
  own=$(wc -l <"$work/own.txt")
  while read -r name; do printf 'old\r\n' >"$full/$name"; done <"$work/own.txt"
  # Other boards' files, upper and lower case, to make up the number.
  seq 1 $((files_in_out - own)) |
    awk '{ printf (NR % 2 ? "OLD%05d.LST\n" : "old%05d.lst\n"), $1 }' |
    (cd "$full" && xargs touch)

  empty_times=()
  full_times=()
  empty_peaks=()
  full_peaks=()
  for ((k = 1; k <= runs; ++k)); do
    read -r t peak < <(run_once "$log" "")
    empty_times+=("$t")
    empty_peaks+=("$peak")
    read -r t peak < <(run_once "$log" "$full")
    full_times+=("$t")
    full_peaks+=("$peak")
  done
  empty_median=$(printf '%s\n' "${empty_times[@]}" | median)
  full_median=$(printf '%s\n' "${full_times[@]}" | median)
  ratio=$(awk -v a="$full_median" -v b="$empty_median" 'BEGIN { printf "%.2f", a / b }')
  rows+=("$(printf 'same run, out/ holding %s files ÷ out/ empty, %s archive log (%s distinct boards): %s (%.3f s / %.3f s); target at most 1.2: %s, aim 1.05: %s' \
    "$(thousands "$files_in_out")" "${size%M} MiB" "$(thousands "$boards")" "$ratio" "$full_median" "$empty_median" \
    "$(verdict "$ratio <= 1.2")" "$(verdict "$ratio <= 1.05")")")
  table+=("| same run, out/ holding $(thousands "$files_in_out") files ÷ out/ empty (${size%M} MiB archive log) | $ratio | <= 1.2 (aim 1.05) | $(verdict "$ratio <= 1.2") |")
  empty_peak=$(printf '%s\n' "${empty_peaks[@]}" | median)
  full_peak=$(printf '%s\n' "${full_peaks[@]}" | median)
  memory+=("$(awk -v a="$full_peak" -v b="$empty_peak" -v n="$files_in_out" 'BEGIN { printf "%.1f", (a - b) * 1024 / n }')")
  rm -rf "$full"
done

echo
echo "(/O=out /C=csv /R /V=SIZE, median of $runs alternating runs each)"
printf '%s\n' "${rows[@]}"
per_entry=$(printf '%s\n' "${memory[@]}" | sort -g | tail -1)
echo "memory for a directory's names (bytes an entry): $per_entry" \
  "(peak resident memory with out/ full minus empty, ÷ $(thousands "$files_in_out");" \
  "4 and 16 MiB logs: ${memory[*]}); target at most 32: $(verdict "$per_entry <= 32")"
# Rows of make bench's summary table.
if [ -n "${BENCH_RESULTS:-}" ]; then
  {
    printf '%s\n' "${table[@]}"
    echo "| memory for a directory's names (bytes an entry) | $per_entry | <= 32 | $(verdict "$per_entry <= 32") |"
  } >"$BENCH_RESULTS/directory.rows"
fi
