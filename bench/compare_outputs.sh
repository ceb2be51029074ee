#!/usr/bin/env bash
# Runs two mebra binaries over the same inputs with the same options and
# reports every difference in the files they write, the screen (stdout and
# stderr, under LC_ALL=C) and the exit code:
#   bench/compare_outputs.sh OLD_MEBRA NEW_MEBRA [LOG...]
# The inputs are the end-to-end fixtures' logs, the fuzzing corpus (each
# input as it is and without its first byte, the fuzz target's selector),
# copies of the session logs with bytes changed at random places (NUL, CR,
# LF, quotes, parentheses, Shift-JIS first bytes, 0x1A), and the logs named
# on the command line (generated benchmark logs, say). Exit code 0 when all
# runs agree.
#
# Environment: COMPARE_TMP (where the runs write, default $TMPDIR or /tmp),
# MUTANTS (how many changed copies of each session log, default 20).
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_MEBRA NEW_MEBRA [LOG...]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
cd "$(dirname "$0")/.."
root=$(mktemp -d "${COMPARE_TMP:-${TMPDIR:-/tmp}}/mebra-compare.XXXXXX")
trap 'rm -rf "$root"' EXIT

inputs=$root/inputs
mkdir -p "$inputs"
for f in tests/e2e/fixtures/sessions/*.log tests/e2e/fixtures/driver/*.log \
  examples/*.log; do
  [ -f "$f" ] && cp "$f" "$inputs/$(basename "$(dirname "$f")")-$(basename "$f")"
done
cat tests/e2e/fixtures/driver/enter.log tests/e2e/fixtures/driver/list.log \
  >"$inputs/driver-enter-list.log"
for f in fuzz/corpus/*/*; do
  [ -f "$f" ] || continue
  name="fuzz-$(basename "$(dirname "$f")")-$(basename "$f")"
  cp "$f" "$inputs/$name.raw.log"
  tail -c +2 "$f" >"$inputs/$name.log"
done
python3 - "$inputs" "${MUTANTS:-20}" tests/e2e/fixtures/sessions/*.log <<'EOF'
import os, random, sys
out, count, logs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
rng = random.Random(1)
bytes_ = [0x00, 0x0D, 0x0A, 0x22, 0x28, 0x29, 0x81, 0x82, 0x9F, 0xE0, 0xFC,
          0x1A, 0x20, 0x2E, 0x2F, 0x3D, 0x08, 0x09, 0x30, 0x39]
for log in logs:
    data = open(log, 'rb').read()
    for k in range(count):
        b = bytearray(data)
        for _ in range(rng.randint(1, 60)):
            b[rng.randrange(len(b))] = rng.choice(bytes_)
        name = '%s/mutant-%s-%02d.log' % (out, os.path.basename(log), k)
        open(name, 'wb').write(bytes(b))
EOF
for f in "$@"; do
  cp "$f" "$inputs/arg-$(basename "$f")"
done

option_sets=(
  "/O= /C /R /V=SIZE"
  "/O=out /C /R /V=SIZE"
  "/O=out /C /V=DATE,SOROE"
  "/O=out /V=LIMIT"
  "/O=out /C=csv /V=NORM"
  "/O=out /C /R /V=SIZE /D"
  "/O= /C"
  "/O=out /R /V=LIMIT /V=SOROE"
)

# One run in a fresh directory holding out/ and csv/; leaves the directory.
run_one() {
  local binary=$1 log=$2 dir=$3
  shift 3
  mkdir -p "$dir/out" "$dir/csv"
  cp "$log" "$dir/in.log"
  local status=0
  (cd "$dir" && LC_ALL=C "$binary" in.log "$@" >stdout.bin 2>stderr.bin) || status=$?
  echo "$status" >"$dir/exit_code"
}

runs=0
failures=0
for log in "$inputs"/*; do
  for options in "${option_sets[@]}"; do
    read -r -a words <<<"$options"
    run_one "$old" "$log" "$root/a" "${words[@]}"
    run_one "$new" "$log" "$root/b" "${words[@]}"
    runs=$((runs + 1))
    if ! diff -r "$root/a" "$root/b" >/dev/null; then
      failures=$((failures + 1))
      echo "DIFFER: $(basename "$log") $options"
      diff -rq "$root/a" "$root/b" | head -5 || true
    fi
    rm -rf "$root/a" "$root/b"
  done
done
echo "compare_outputs: $runs runs, $failures differ"
[ "$failures" -eq 0 ]
