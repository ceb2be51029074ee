#!/usr/bin/env bash
# The catalogue database in the benchmark (called by bench/run.sh):
#   mebra LOG /S=catalog.db   into a new database, in a fresh directory,
# RUNS times on the 16 MiB log (median), then once on the 256 MiB log for
# the peak memory. Prints the entries written per second (each with its
# files and the search index kept current), the database's size and the
# peak resident memory on both logs.
#
# Usage: bench/database.sh MEBRA SMALL_LOG BIG_LOG TMP_ROOT
set -euo pipefail

mebra=$1
small=$2
big=$3
tmp_root=$4
runs=${RUNS:-5}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }

# One run into a new database; prints "seconds peak_kib database_bytes".
run_database() {
  local log=$1 dir status=0
  dir=$(mktemp -d "$tmp_root/mebra-bench-db.XXXXXX")
  (cd "$dir" && LC_ALL=C /usr/bin/time -f '%e %M' -o "$dir/time.txt" \
    "$mebra" "$log" /S=catalog.db >/dev/null) || status=$?
  local seconds peak
  read -r seconds peak < "$dir/time.txt"
  local size
  size=$(stat -c %s "$dir/CATALOG.DB")
  rm -rf "$dir"
  if [ "$status" -ne 0 ]; then
    echo "bench: mebra /S= ended with exit code $status on $log" >&2
    exit 1
  fi
  echo "$seconds $peak $size"
}

# The entries of the 16 MiB log: the records of the full CSV layout.
dir=$(mktemp -d "$tmp_root/mebra-bench-db.XXXXXX")
(cd "$dir" && "$mebra" "$small" /C >/dev/null)
entries=$(wc -l < "$dir/tirago1.txt")
rm -rf "$dir"

echo "== the catalogue database: $runs runs on $(basename "$small") with /S= into a new database"
times=()
peaks=()
for ((k = 1; k <= runs; ++k)); do
  read -r t peak size < <(run_database "$small")
  times+=("$t")
  peaks+=("$peak")
  printf '  run %d: %8.3f s   peak %d KiB   database %d bytes\n' "$k" "$t" "$peak" "$size"
done
t=$(printf '%s\n' "${times[@]}" | median)
small_peak=$(printf '%s\n' "${peaks[@]}" | median)
read -r _ big_peak big_size < <(run_database "$big")
rate=$(awk -v n="$entries" -v t="$t" 'BEGIN { printf "%.0f", n / t }')
spread=$(awk -v a="$small_peak" -v b="$big_peak" 'BEGIN { d = b - a; if (d < 0) d = -d; printf "%.1f", 100 * d / a }')
echo "database (/S=): $entries entries in $t s: $rate entries/s;" \
  "database $(awk -v n="$size" 'BEGIN { printf "%.1f", n / 1048576 }') MiB" \
  "(256 MiB log: $(awk -v n="$big_size" 'BEGIN { printf "%.1f", n / 1048576 }') MiB)"
echo "peak resident memory with /S=: 16 MiB log $small_peak KiB, 256 MiB log $big_peak KiB" \
  "(differ by $spread %)"
echo "  target: at least 100000 entries/s: $(verdict "$rate >= 100000");" \
  "peak within 10 % between the logs: $(verdict "$spread <= 10")"
# Rows of make bench's summary table.
if [ -n "${BENCH_RESULTS:-}" ]; then
  {
    echo "| database entries per second (/S=, 16 MiB bench log, new database) | $rate | >= 100000 | $(verdict "$rate >= 100000") |"
    echo "| peak resident memory with /S=, 16 MiB / 256 MiB log | $small_peak / $big_peak KiB | within 10 % | $(verdict "$spread <= 10") |"
  } >"$BENCH_RESULTS/database.rows"
fi
