#!/usr/bin/env bash
# The catalogue site in the benchmark (called by bench/run.sh): the 256 MiB
# log into a new database once, then
#   mebra /S=catalog.db /H=site   into a new directory, RUNS times (median)
# and the search page of that site in chromium (tests/browser/
# search_timing.mjs): the time to load its whole index, and the time from a
# query's input to its results on the page, for the slowest of a few
# queries. Prints the site's pages, megabytes and seconds, and those times.
#
# Usage: bench/site.sh MEBRA BIG_LOG RUNS TMP_ROOT
set -euo pipefail

mebra=$1
big=$2
runs=$3
tmp_root=$4
here=$(cd "$(dirname "$0")/.." && pwd)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "MISSED"; fi; }

dir=$(mktemp -d "$tmp_root/mebra-bench-site.XXXXXX")
trap 'rm -rf "$dir"' EXIT
echo "== the catalogue site: $(basename "$big") into a new database, then $runs runs of /H= into a new directory"
(cd "$dir" && "$mebra" "$big" /S=catalog.db >/dev/null)
times=()
for ((k = 1; k <= runs; ++k)); do
  rm -rf "$dir/site"
  (cd "$dir" && LC_ALL=C /usr/bin/time -f '%e %M' -o "$dir/time.txt" \
    "$mebra" /S=catalog.db /H=site >/dev/null)
  read -r t peak < "$dir/time.txt"
  times+=("$t")
  printf '  run %d: %8.3f s   peak %d KiB\n' "$k" "$t" "$peak"
done
t=$(printf '%s\n' "${times[@]}" | median)
pages=$(find "$dir/site" -name '*.html' | wc -l)
files=$(find "$dir/site" -type f | wc -l)
mib=$(du -sb "$dir/site" | awk '{ printf "%.0f", $1 / 1048576 }')
entries=$(grep -o 'entries: [0-9]*' "$dir/site/search-index.js" | cut -d' ' -f2)
echo "site (/H=): $entries entries: $pages pages ($files files), $mib MiB, in $t s"

search="not measured (needs node, chromium and npm ci in tests/browser)"
search_ms=""
if command -v node >/dev/null && command -v chromium >/dev/null &&
   [ -d "$here/tests/browser/node_modules/puppeteer-core" ]; then
  read -r load_ms search_ms < <(node "$here/tests/browser/search_timing.mjs" "$dir/site" \
    lzh TETRA ﾃﾞｨｽｸ ぱずる 版 ＶＥＲ２ qqqq)
  search="$search_ms ms (index loaded in $load_ms ms)"
fi
echo "browser search, from the query's input to its results: $search"
if [ -n "${BENCH_RESULTS:-}" ]; then
  {
    echo "| site of the 256 MiB log's database (/H=, $entries entries): $pages pages, $mib MiB | $t s | a few seconds (<= 10 s) | $(verdict "$t <= 10") |"
    if [ -n "$search_ms" ]; then
      echo "| browser search of that site, index loaded (slowest query) | $search_ms ms | <= 100 ms | $(verdict "$search_ms <= 100") |"
    fi
  } >"$BENCH_RESULTS/site.rows"
fi
