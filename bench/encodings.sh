#!/usr/bin/env bash
# The cost of reading a log in another encoding (part of make bench):
#   bench/encodings.sh MEBRA SJIS_LOG [RUNS]
# Converts the Shift-JIS bench log with iconv to UTF-8 and to EUC-JP (cached
# beside it), times `mebra LOG /O=out /C /R /V=SIZE` on each, RUNS times in
# turn, checks that the catalogues are the Shift-JIS run's, and prints each
# median time divided by the Shift-JIS run's. Target for UTF-8: at most 2.
#
# Logs whose encoding changes: the Shift-JIS log joined with its UTF-8 and
# its EUC-JP form (Shift-JIS first, and the other way round), timed the same
# way; their catalogues must be those of the two logs run one after the
# other. And what following the encoding costs a Shift-JIS log: mebra's
# instructions under cachegrind with the encoding decided from the log (the
# default) against /E=SJIS, which reads it as it is and looks at nothing
# (and, with ENCODINGS_BEFORE=OLD_MEBRA, against an older build). Target:
# within 1 %.
set -euo pipefail

mebra=$(realpath "$1")
sjis=$(realpath "$2")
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

# The joined logs, cached beside the others.
for joined in sjis+utf8 utf8+sjis sjis+euc euc+sjis; do
  target="${sjis%.log}.$joined.log"
  first=${joined%+*}
  second=${joined#*+}
  part() { if [ "$1" = sjis ]; then echo "$sjis"; else echo "${sjis%.log}.$1.log"; fi; }
  if [ ! -s "$target" ] || [ "$target" -ot "$sjis" ]; then
    cat "$(part "$first")" "$(part "$second")" >"$target.part"
    mv "$target.part" "$target"
  fi
done

# One run of two logs one after the other: the catalogues a joined log
# must give.
run_parts() {
  local dir
  dir=$(mktemp -d "$tmp_root/mebra-bench-enc.XXXXXX")
  mkdir "$dir/out"
  (cd "$dir" && LC_ALL=C "$mebra" "$1" "$2" /O=out /C /R /V=SIZE >/dev/null)
  (cd "$dir" && find . -type f -print0 | sort -z | xargs -0 cat | cksum | tr ' ' _)
  rm -rf "$dir"
}

declare -A times sums
names=(sjis utf8 euc sjis+utf8 utf8+sjis sjis+euc euc+sjis)
for ((k = 1; k <= runs; ++k)); do
  for name in "${names[@]}"; do
    log=$sjis
    [ "$name" = sjis ] || log="${sjis%.log}.$name.log"
    read -r t sum < <(run_once "$log")
    times[$name]+="$t "
    sums[$name]=$sum
  done
done
declare -A want
for name in sjis+utf8 utf8+sjis sjis+euc euc+sjis; do
  first=${name%+*}
  second=${name#*+}
  a=$sjis
  b=$sjis
  [ "$first" = sjis ] || a="${sjis%.log}.$first.log"
  [ "$second" = sjis ] || b="${sjis%.log}.$second.log"
  want[$name]=$(run_parts "$a" "$b")
done

echo
echo "other encodings, 16 MiB log ($runs runs each, median):"
base=$(printf '%s\n' ${times[sjis]} | median)
joins_ok=1
for name in "${names[@]}"; do
  m=$(printf '%s\n' ${times[$name]} | median)
  same="same catalogues"
  if [[ $name == *+* ]]; then
    same="the parts' catalogues"
    [ "${sums[$name]}" = "${want[$name]}" ] || { same="CATALOGUES DIFFER"; joins_ok=0; }
  else
    [ "${sums[$name]}" = "${sums[sjis]}" ] || same="CATALOGUES DIFFER"
  fi
  printf '  %-9s %8.3f s   ratio to Shift-JIS %.2f   %s\n' "$name" "$m" \
    "$(awk -v a="$m" -v b="$base" 'BEGIN { print a / b }')" "$same"
done
ratio=$(awk -v a="$(printf '%s\n' ${times[utf8]} | median)" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
met=MISSED
awk "BEGIN { exit !($ratio <= 2) }" && met=met
[ "${sums[utf8]}" = "${sums[sjis]}" ] || met="MISSED (catalogues differ)"
echo "  target: UTF-8 log at most 2 times the Shift-JIS run: $met"
echo "ratio UTF-8 / Shift-JIS (16 MiB log): $ratio"
joined=$(awk -v a="$(printf '%s\n' ${times[sjis+utf8]} | median)" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
echo "ratio Shift-JIS + UTF-8 joined / Shift-JIS (twice the bytes): $joined"

# What following the encoding costs a Shift-JIS log, in instructions.
instructions() {
  local binary=$1 dir
  shift
  dir=$(mktemp -d "$tmp_root/mebra-bench-enc.XXXXXX")
  mkdir "$dir/out"
  (cd "$dir" && LC_ALL=C valgrind --tool=cachegrind --cache-sim=no \
    --cachegrind-out-file=/dev/null "$binary" "$sjis" /O=out /C /R /V=SIZE "$@" \
    >/dev/null 2>"$dir/valgrind.txt")
  awk '/I *refs:/ { gsub(/,/, "", $NF); print $NF }' "$dir/valgrind.txt"
  rm -rf "$dir"
}
following=MISSED
if command -v valgrind >/dev/null; then
  auto=$(instructions "$mebra")
  plain=$(instructions "$mebra" /E=SJIS)
  cost=$(awk -v a="$auto" -v p="$plain" 'BEGIN { printf "%.2f", 100 * (a - p) / p }')
  awk "BEGIN { exit !($cost <= 1) }" && following=met
  echo "Shift-JIS log, instructions: $auto following the encoding, $plain with /E=SJIS: +$cost % (target <= 1 %: $following)"
  if [ -n "${ENCODINGS_BEFORE:-}" ]; then
    before=$(instructions "$(realpath "$ENCODINGS_BEFORE")")
    echo "  the build before ($ENCODINGS_BEFORE): $before, change" \
      "$(awk -v a="$auto" -v p="$before" 'BEGIN { printf "%+.2f", 100 * (a - p) / p }') %"
  fi
else
  echo "Shift-JIS log, instructions: valgrind is missing"
fi
[ "$joins_ok" = 1 ] || following="MISSED (joined logs' catalogues differ)"
# Rows of make bench's summary table.
if [ -n "${BENCH_RESULTS:-}" ]; then
  {
    echo "| UTF-8 log time ÷ Shift-JIS log time (16 MiB bench log) | $ratio | <= 2 | $met |"
    echo "| Shift-JIS + UTF-8 joined log time ÷ Shift-JIS log time | $joined | — | — |"
    echo "| Shift-JIS log: instructions following the encoding over /E=SJIS | +${cost:-?} % | <= 1 % | $following |"
  } >"$BENCH_RESULTS/encodings.rows"
fi
