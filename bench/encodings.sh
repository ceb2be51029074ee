#!/usr/bin/env bash
# The cost of reading a log in another encoding (part of make bench):
#   bench/encodings.sh MEBRA SJIS_LOG [RUNS]
# Converts the Shift-JIS bench log with iconv to UTF-8 and to EUC-JP (cached
# beside it), times `mebra LOG /O=out /C /R /V=SIZE` on each, RUNS times in
# turn, checks that the catalogues are the Shift-JIS run's, and prints each
# median time divided by the Shift-JIS run's. Target for UTF-8: at most 2.
set -euo pipefail

mebra=$1
sjis=$2
runs=${3:-5}
tmp_root=${BENCH_TMP:-${TMPDIR:-/tmp}}

forms=("UTF-8:utf8" "EUC-JP-MS:euc")
for form in "${forms[@]}"; do
  target="${sjis%.log}.${form#*:}.log"
  if [ ! -s "$target" ] || [ "$target" -ot "$sjis" ]; then
    iconv -f CP932 -t "${form%%:*}" "$sjis" >"$target.part"
    mv "$target.part" "$target"
  fi
done

now() { echo "$EPOCHREALTIME"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run in a fresh directory; prints the seconds and a checksum of the
# catalogues.
run_once() {
  local log=$1 dir start end
  dir=$(mktemp -d "$tmp_root/mebra-bench-enc.XXXXXX")
  mkdir "$dir/out"
  start=$(now)
  (cd "$dir" && LC_ALL=C "$mebra" "$log" /O=out /C /R /V=SIZE >/dev/null)
  end=$(now)
  local sum
  sum=$(cd "$dir" && find . -type f -print0 | sort -z | xargs -0 cat | cksum | tr ' ' _)
  rm -rf "$dir"
  awk -v a="$start" -v b="$end" -v s="$sum" 'BEGIN { printf "%.6f %s\n", b - a, s }'
}

declare -A times sums
names=(sjis utf8 euc)
for ((k = 1; k <= runs; ++k)); do
  for name in "${names[@]}"; do
    log=$sjis
    [ "$name" = sjis ] || log="${sjis%.log}.$name.log"
    read -r t sum < <(run_once "$log")
    times[$name]+="$t "
    sums[$name]=$sum
  done
done

echo
echo "other encodings, 16 MiB log ($runs runs each, median):"
base=$(printf '%s\n' ${times[sjis]} | median)
for name in "${names[@]}"; do
  m=$(printf '%s\n' ${times[$name]} | median)
  same="same catalogues"
  [ "${sums[$name]}" = "${sums[sjis]}" ] || same="CATALOGUES DIFFER"
  printf '  %-5s %8.3f s   ratio to Shift-JIS %.2f   %s\n' "$name" "$m" \
    "$(awk -v a="$m" -v b="$base" 'BEGIN { print a / b }')" "$same"
done
ratio=$(awk -v a="$(printf '%s\n' ${times[utf8]} | median)" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
met=MISSED
awk "BEGIN { exit !($ratio <= 2) }" && met=met
[ "${sums[utf8]}" = "${sums[sjis]}" ] || met="MISSED (catalogues differ)"
echo "  target: UTF-8 log at most 2 times the Shift-JIS run: $met"
echo "ratio UTF-8 / Shift-JIS (16 MiB log): $ratio"
# A row of make bench's summary table.
if [ -n "${BENCH_RESULTS:-}" ]; then
  echo "| UTF-8 log time ÷ Shift-JIS log time (16 MiB bench log) | $ratio | <= 2 | $met |" \
    >"$BENCH_RESULTS/encodings.rows"
fi
