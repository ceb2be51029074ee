#!/usr/bin/env bash
# Runs two builds of mebra on the same logs and option sets and compares
# everything they leave: each file's name (as spelled) and bytes, the
# screen bytes (LC_ALL=C) and the exit code.
#   bench/compare_builds.sh OLD_MEBRA NEW_MEBRA LOG...
# Each log runs with every option set twice: with out/ and csv/ empty, and
# with out/ already holding FULL files (default 40,000): the names of other
# boards' files, and one in ten of the board names that the log makes, in
# the other letter case and with a line of their own. Prints one line per
# difference and a summary; exit code 1 when any run differs. The work
# directory is made under $TMPDIR (default /tmp); KEEP=1 leaves it there.
set -euo pipefail

old=$(realpath "$1")
new=$(realpath "$2")
shift 2
full_count=${FULL:-40000}
option_sets=(
  "/O=out /C=csv /R /V=SIZE"
  "/O=out /C /V=DATE,SOROE"
  "/O=out /R /V=LIMIT"
  "/O=OUT /C=CSV /D /V=NORM"
  "/O=out /C=csv /V=SIZESOROE"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/mebra-compare-builds.XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
# The other boards' files, made once and shared: no run touches them.
others=$work/others
mkdir "$others"
seq 1 "$full_count" |
  awk '{ printf (NR % 2 ? "OLD%05d.LST\n" : "old%05d.lst\n"), $1 }' |
  (cd "$others" && xargs touch)

# run BUILD LOG OPTIONS OWN_LIST RESULT: one run in a fresh directory; with
# OWN_LIST, out/ is the full directory plus those names.
run() {
  local build=$1 log=$2 options=$3 own=$4 result=$5 dir=$work/run status=0
  rm -rf "$dir"
  mkdir -p "$dir/csv"
  if [ -n "$own" ]; then
    mv "$others" "$dir/out"
    while read -r name; do printf 'old\r\n' >"$dir/out/$name"; done <"$own"
  else
    mkdir "$dir/out"
  fi
  # shellcheck disable=SC2086
  (cd "$dir" && LC_ALL=C "$build" "$log" $options >"$work/out" 2>"$work/err") ||
    status=$?
  {
    echo "exit $status"
    echo "standard output $(sha256sum <"$work/out")"
    echo "error stream $(sha256sum <"$work/err")"
    (cd "$dir" && find . -type f ! -name 'OLD[0-9]*.LST' ! -name 'old[0-9]*.lst' \
      -print0 | sort -z | xargs -0 -r sha256sum)
    if [ -n "$own" ]; then
      echo "untouched $(find "$dir/out" -name 'OLD[0-9]*.LST' -size 0 -o -name 'old[0-9]*.lst' -size 0 | wc -l)"
    fi
  } >"$result"
  if [ -n "$own" ]; then
    find "$dir/out" -type f ! -name 'OLD[0-9]*.LST' ! -name 'old[0-9]*.lst' -delete
    mv "$dir/out" "$others"
  fi
}

runs=0
differ=0
for log in "$@"; do
  log=$(realpath "$log")
  # The board names this log makes, in the other letter case.
  run "$old" "$log" "${option_sets[0]}" "" "$work/probe"
  (cd "$work/run/out" && ls) | grep '\.LST$' | awk 'NR % 10 == 1' |
    tr 'A-Za-z' 'a-zA-Z' >"$work/own" || true
  for options in "${option_sets[@]}"; do
    for own in "" "$work/own"; do
      run "$old" "$log" "$options" "$own" "$work/a"
      run "$new" "$log" "$options" "$own" "$work/b"
      runs=$((runs + 1))
      if ! cmp -s "$work/a" "$work/b"; then
        differ=$((differ + 1))
        echo "DIFFERS: $log $options ${own:+(out/ full)}"
        diff "$work/a" "$work/b" | head -5
      fi
    done
  done
done
echo "compared $runs runs on $# logs: $differ differ"
[ "$differ" -eq 0 ]
