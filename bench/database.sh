#!/usr/bin/env bash
# The catalogue database in the benchmark (called by bench/run.sh):
#   mebra LOG /S=catalog.db   into a new database, in a fresh directory,
# RUNS times on the 16 MiB log (median), then once on the 256 MiB log for
# the peak memory and the searches. Prints the entries written per second
# (each with its files and the search indexes kept current), the
# database's size (against an older build's, when MEBRA_OLD names one),
# the peak resident memory on both logs, and the time of a 3-character and
# a 1-character search (/F=) on the 256 MiB log's database. With MEBRA_OLD,
# the older build runs right after each run of this one, so that the ratio
# of their times shows the change apart from the machine's load.
#
# Usage: bench/database.sh MEBRA SMALL_LOG BIG_LOG TMP_ROOT
# Environment: RUNS (default 5); MEBRA_OLD, a build of an earlier version
# whose speed and database size the figures compare with.
set -euo pipefail

mebra=$1
small=$2
big=$3
tmp_root=$4
runs=${RUNS:-5}
old=${MEBRA_OLD:-}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }
mib() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1048576 }'; }

# The database file a run made in `dir`, whatever letter case the build
# gave its name.
database_file() { find "$1" -maxdepth 1 -iname catalog.db | head -n 1; }

# One run of build `binary` into a new database in a new directory under
# tmp_root; prints "seconds peak_kib database_bytes directory". The caller
# removes the directory.
run_database() {
  local binary=$1 log=$2 dir status=0
  dir=$(mktemp -d "$tmp_root/mebra-bench-db.XXXXXX")
  (cd "$dir" && LC_ALL=C /usr/bin/time -f '%e %M' -o "$dir/time.txt" \
    "$binary" "$log" /S=catalog.db >/dev/null) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "bench: mebra /S= ended with exit code $status on $log" >&2
    rm -rf "$dir"
    exit 1
  fi
  local seconds peak size
  read -r seconds peak < "$dir/time.txt"
  size=$(stat -c %s "$(database_file "$dir")")
  echo "$seconds $peak $size $dir"
}

# The wall time of a search of `query` (Shift-JIS bytes) in the database
# of `dir`, its lines written to /dev/null; the median of RUNS.
# found QUERY DIR: the number of entries the search finds.
found() {
  (cd "$2" && LC_ALL=C "$mebra" /S=catalog.db "/F=$1") |
    grep -a $'\x8c\x8f' | awk '{ print $1 }'
}
search_time() {
  local dir=$1 query=$2 times=()
  for ((k = 1; k <= runs; ++k)); do
    (cd "$dir" && LC_ALL=C /usr/bin/time -f '%e' -o "$dir/search.txt" \
      "$mebra" /S=catalog.db "/F=$query" >/dev/null)
    times+=("$(cat "$dir/search.txt")")
  done
  printf '%s\n' "${times[@]}" | median
}

# The entries of the 16 MiB log: the records of the full CSV layout.
dir=$(mktemp -d "$tmp_root/mebra-bench-db.XXXXXX")
(cd "$dir" && "$mebra" "$small" /C >/dev/null)
entries=$(wc -l < "$dir/tirago1.txt")
rm -rf "$dir"

echo "== the catalogue database: $runs runs on $(basename "$small") with /S= into a new database"
times=()
peaks=()
old_times=()
for ((k = 1; k <= runs; ++k)); do
  read -r t peak size dir < <(run_database "$mebra" "$small")
  rm -rf "$dir"
  times+=("$t")
  peaks+=("$peak")
  printf '  run %d: %8.3f s   peak %d KiB   database %d bytes' "$k" "$t" "$peak" "$size"
  if [ -n "$old" ]; then
    read -r old_t _ old_size dir < <(run_database "$old" "$small")
    rm -rf "$dir"
    old_times+=("$old_t")
    printf '   (%s: %.3f s)' "$(basename "$old")" "$old_t"
  fi
  printf '\n'
done
t=$(printf '%s\n' "${times[@]}" | median)
small_peak=$(printf '%s\n' "${peaks[@]}" | median)
rate=$(awk -v n="$entries" -v t="$t" 'BEGIN { printf "%.0f", n / t }')
compared=""
if [ -n "$old" ]; then
  old_t=$(printf '%s\n' "${old_times[@]}" | median)
  echo "  $(basename "$old") in the same runs: $(awk -v n="$entries" -v t="$old_t" 'BEGIN { printf "%.0f", n / t }') entries/s;" \
    "time against it $(awk -v a="$t" -v b="$old_t" 'BEGIN { printf "%.2f", a / b }')"
  compared=" against $(mib "$old_size") MiB of $(basename "$old")"
  compared+=" ($(awk -v a="$size" -v b="$old_size" 'BEGIN { printf "%+.1f", 100 * (a - b) / b }') %)"
fi

read -r _ big_peak big_size big_dir < <(run_database "$mebra" "$big")
trap 'rm -rf "$big_dir"' EXIT
spread=$(awk -v a="$small_peak" -v b="$big_peak" 'BEGIN { d = b - a; if (d < 0) d = -d; printf "%.1f", 100 * d / a }')
# A part of file names that a few thousand entries share, and a character
# that no entry holds (the 1-character search reads every folded text; a
# common one would time the screen's lines). The generated logs use a small
# vocabulary: each kanji of it stands in some 8 % of the entries.
three_query=e99
one_query=$'\x9f\x54'  # 鬱, as the C locale takes it
three=$(search_time "$big_dir" "$three_query")
one=$(search_time "$big_dir" "$one_query")
three_found=$(found "$three_query" "$big_dir")
one_found=$(found "$one_query" "$big_dir")

echo "database (/S=): $entries entries in $t s: $rate entries/s;" \
  "database $(mib "$size") MiB$compared" \
  "(256 MiB log: $(mib "$big_size") MiB)"
echo "peak resident memory with /S=: 16 MiB log $small_peak KiB, 256 MiB log $big_peak KiB" \
  "(differ by $spread %)"
echo "search on the 256 MiB log's database: 3 characters ($three_query, $three_found found) $three s," \
  "1 character (鬱, $one_found found) $one s"
echo "  target: at least 100000 entries/s: $(verdict "$rate >= 100000");" \
  "peak within 10 % between the logs: $(verdict "$spread <= 10");" \
  "3-character search under 0.1 s: $(verdict "$three < 0.1");" \
  "1-character search under 0.3 s: $(verdict "$one < 0.3")"
# Rows of make bench's summary table.
if [ -n "${BENCH_RESULTS:-}" ]; then
  {
    echo "| database entries per second (/S=, 16 MiB bench log, new database) | $rate | >= 100000 | $(verdict "$rate >= 100000") |"
    echo "| peak resident memory with /S=, 16 MiB / 256 MiB log | $small_peak / $big_peak KiB | within 10 % | $(verdict "$spread <= 10") |"
    echo "| /F= of 3 characters on the 256 MiB log's database | $three s | < 0.1 s | $(verdict "$three < 0.1") |"
    echo "| /F= of 1 character on the 256 MiB log's database | $one s | < 0.3 s | $(verdict "$one < 0.3") |"
  } >"$BENCH_RESULTS/database.rows"
fi
