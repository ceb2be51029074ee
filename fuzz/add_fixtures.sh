#!/usr/bin/env bash
# Copies the small fixture logs (examples/*.log, tests/e2e/fixtures/**/*.log,
# at most 16 KiB each) into a corpus directory as seeds for a fuzz target:
#   fuzz/add_fixtures.sh TARGET DIRECTORY
# fuzz_run reads its first byte as the option set, so its seeds are the log
# behind a few such bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
dir=$2
mkdir -p "$dir"
# Option bytes: /V=SIZE; /D with /V=NORM; two logs, /C=csv, /V=SIZESOROE.
selectors=(02 0b 36)
find examples tests/e2e/fixtures -name '*.log' -size -17k -type f 2>/dev/null |
  sort | while read -r log; do
    name=$(echo "$log" | tr '/' '_')
    if [ "$target" = fuzz_run ]; then
      for s in "${selectors[@]}"; do
        { printf "\\x$s"; cat "$log"; } >"$dir/$name-$s"
      done
    else
      cp "$log" "$dir/$name"
    fi
  done
