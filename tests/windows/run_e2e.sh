#!/usr/bin/env bash
# End-to-end runs of the Windows build under wine. Each run is made twice in
# fresh directories holding the same files: with mebra.exe under wine (code
# page 932) and with the native build under LC_ALL=C. Both must end with the
# same exit code, write the same bytes to standard output and to the error
# stream, and leave the same files with the same bytes and names behind.
#   tests/windows/run_e2e.sh WINDOWS_BUILD NATIVE_BUILD
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
windows_build="$(cd "$1" && pwd)"
native_build="$(cd "$2" && pwd)"
exe="$windows_build/mebra.exe"
native="$native_build/mebra"
launcher="$windows_build/raw_command_line.exe"
wine_run="$root/tests/windows/wine-run"
for program in "$exe" "$native" "$launcher"; do
  [ -x "$program" ] || { echo "missing: $program" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/mebra-windows-e2e.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C  # byte-wise sort, grep and sed here

# The Windows path of a host path, as wine's drive Z: shows it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

sample="$root/examples/sample.log"
corner="$root/tests/windows/fixtures/corner.log"
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

passed=0
failed=0
declare -a failures=()
case_number=0

# --- directory set-ups: each fills the current directory -------------------
with_sample() { cp "$sample" sample.log && mkdir out; }
with_sample_and_csv() { with_sample && mkdir csv; }
with_old_outputs() {
  with_sample && printf 'old\r\n' >tirago1.txt && printf 'old\r\n' >out/tirago.lst
}
with_torn_outputs() {
  with_sample && printf '"old","x' >tirago1.txt && printf 'old' >out/tirago.lst
}
with_corner() { cp "$corner" corner.log && mkdir out; }
with_japanese_names() { cp "$corner" "テスト.log" && mkdir "日本"; }
with_blank_names() { cp "$sample" "my log.log" && cp "$corner" b.log; }
# Every fixture log in a database that the native build wrote.
with_native_database() {
  with_all_fixtures && "$native" ./*.log /S=catalog.db >/dev/null
}
with_newer_database() {
  with_native_database && sqlite3 catalog.db "PRAGMA user_version = 999"
}
with_not_a_database() { with_sample && printf 'not a database\r\n' >CATALOG.DB; }
with_fixture() { cp "$fixture" "$(basename "$fixture")" && mkdir out; }
with_all_fixtures() {
  local f
  for f in "${fixtures[@]}"; do cp "$f" "$(basename "$f")"; done
  mkdir out
}
nothing() { :; }

# --- one case ----------------------------------------------------------------
# compare NAME SETUP ARGUMENT...: runs both builds with the arguments (wine
# turns them into a command line, quoting a word that holds a blank).
# With RAW set, the Windows run gets the command line "mebra.exe" RAW written
# out exactly instead. With SCREEN_FROM and SCREEN_TO set, the screen of
# the Windows run shows SCREEN_TO where the native one matches the sed
# pattern SCREEN_FROM (a name in Shift-JIS that the native build shows in
# UTF-8, say). With NATIVE_SJIS_ARGS set, the native run gets the arguments
# in Shift-JIS, as typed at a Shift-JIS terminal (the C locale).
compare() {
  local name="$1" setup="$2"
  shift 2
  case_number=$((case_number + 1))
  local dir="$work/$case_number"
  mkdir -p "$dir/native" "$dir/windows"
  (cd "$dir/native" && "$setup") && (cd "$dir/windows" && "$setup") ||
    { record "$name" "set-up failed"; return; }

  local native_args=("$@") argument
  if [ -n "${NATIVE_SJIS_ARGS:-}" ]; then
    native_args=()
    for argument in "$@"; do
      native_args+=("$(printf '%s' "$argument" | iconv -f UTF-8 -t CP932)")
    done
  fi
  (cd "$dir/native" && "$native" "${native_args[@]}" >../native.out 2>../native.err)
  local native_code=$?
  if [ -n "${RAW:-}" ]; then
    (cd "$dir/windows" &&
      MEBRA_COMMAND_LINE="\"$(windows_path "${RAW_EXE:-$exe}")\" $RAW" \
        "$wine_run" "$launcher" >../windows.out 2>../windows.err)
  else
    (cd "$dir/windows" && "$wine_run" "$exe" "$@" >../windows.out 2>../windows.err)
  fi
  local windows_code=$?
  # A database named in DATABASES is compared by what the sqlite3 tool reads
  # in it, with the time of the run masked (the runs need not share a second).
  local database side
  for database in ${DATABASES:-}; do
    for side in native windows; do
      [ -f "$dir/$side/$database" ] || continue
      sqlite3 -readonly "$dir/$side/$database" "PRAGMA integrity_check" \
        "PRAGMA user_version" .dump 2>&1 |
        sed -E "s/'[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}'/'(time)'/g" \
          >"$dir/$side.rows"
      mv "$dir/$side.rows" "$dir/$side/$database"
    done
  done

  local problems=""
  [ "$native_code" = "$windows_code" ] ||
    problems+=" exit code $windows_code, native $native_code;"
  local stream
  for stream in out err; do
    local want="$dir/native.$stream"
    if [ -n "${SCREEN_FROM:-}" ]; then
      want="$dir/native-as-windows.$stream"
      sed "s/$SCREEN_FROM/$SCREEN_TO/g" "$dir/native.$stream" >"$want"
    fi
    cmp -s "$want" "$dir/windows.$stream" || problems+=" std$stream differs;"
  done
  local tree_native tree_windows
  tree_native="$(cd "$dir/native" && find . -mindepth 1 -printf '%y %P\n' | sort)"
  tree_windows="$(cd "$dir/windows" && find . -mindepth 1 -printf '%y %P\n' | sort)"
  if [ "$tree_native" != "$tree_windows" ]; then
    problems+=" files differ: $(diff <(echo "$tree_native") <(echo "$tree_windows") | grep '^[<>]' | tr '\n' ' ');"
  else
    local file
    while IFS= read -r file; do
      cmp -s "$dir/native/$file" "$dir/windows/$file" || problems+=" $file differs;"
    done < <(cd "$dir/native" && find . -type f -printf '%P\n')
  fi
  if [ -n "${EXPECT_FILES:-}" ]; then
    local expected
    for expected in $EXPECT_FILES; do
      [ -f "$dir/windows/$expected" ] || problems+=" no $expected;"
    done
  fi
  record "$name" "$problems" "$dir"
}

record() {
  if [ -z "$2" ]; then
    passed=$((passed + 1))
    echo "ok    $1"
  else
    failed=$((failed + 1))
    failures+=("$1")
    echo "FAIL  $1:$2"
    if [ -n "${3:-}" ]; then
      echo "      windows stdout: $(iconv -f CP932 -t UTF-8 -c "$3/windows.out" | head -c 400)"
      echo "      windows stderr: $(iconv -f CP932 -t UTF-8 -c "$3/windows.err" | head -c 400)"
    fi
  fi
}

mapfile -t fixtures < <(find "$root/examples" "$root/tests/e2e/fixtures" \
  "$root/tests/windows/fixtures" -type f -name '*.log' 2>/dev/null | sort)

# --- the executables stand alone ----------------------------------------------
# Linked statically (SQLite and the compiler's runtime included): they may
# import only DLLs that every Windows has.
objdump="$(command -v x86_64-w64-mingw32-objdump || command -v objdump || true)"
for program in "$exe" "$windows_build/mebra_tests.exe"; do
  [ -e "$program" ] || continue
  if [ -z "$objdump" ]; then
    record "$(basename "$program") imports system DLLs only" "no objdump"
    continue
  fi
  imports="$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')"
  foreign="$(grep -viE '^(kernel32|msvcrt|ucrtbase|advapi32|user32|shell32|ws2_32|bcrypt|ntdll)\.dll$|^api-ms-win-' <<<"$imports" |
    tr '\n' ' ')"
  problem=""
  [ -z "$foreign" ] || problem=" imports $foreign"
  [ -n "$imports" ] || problem=" no import table read"
  record "$(basename "$program") imports system DLLs only" "$problem"
done

# --- the options, one by one and together ------------------------------------
compare "all outputs" with_sample sample.log /O=out /C /R /V=SIZE
compare "no options" with_sample sample.log
compare "screen echo" with_sample sample.log /D /V=NORM
compare "lower-case options and a CSV directory" with_sample_and_csv \
  sample.log /o=out /c=csv /v=date,soroe
for layout in LIMIT DATE SIZE NORM SOROE LIMIT,SOROE NORM,SOROE; do
  compare "one-line layout $layout" with_sample sample.log /O=out /V="$layout" /C
done
compare "outputs are appended to" with_old_outputs \
  sample.log sample.log /O=out /C /V=SIZE
compare "torn last records are ended first" with_torn_outputs \
  sample.log /O=out /C /V=SIZE

# --- the failure rows ----------------------------------------------------------
compare "no arguments" nothing
compare "options only" with_sample /O=out /C
compare "unknown /V keyword" with_sample /V=XYZ sample.log
compare "/V without =" with_sample sample.log /VSIZE
compare "help" nothing --help
compare "version" nothing --version
compare "missing log" with_sample missing.log /C
compare "missing log after a good one" with_sample sample.log missing.log /C
compare "CSV directory missing" with_sample sample.log /C=nodir /R
compare "tirago.lst directory missing" with_sample sample.log /O=nodir /V=SIZE

# --- the catalogue database: written, run again, searched ------------------------
if command -v sqlite3 >/dev/null; then
  export DATABASES=catalog.db
  compare "database" with_sample sample.log /S=catalog.db
  compare "database beside every other output" with_sample \
    sample.log /O=out /C /R /V=SIZE /S=catalog.db
  compare "database of every fixture log" with_all_fixtures "*.log" /S=catalog.db
  compare "database the native build wrote, a log again" with_native_database \
    sample.log /S=catalog.db
  # Latin letters folded, then Japanese words of three, two and one
  # characters, then nothing found.
  for word in ver ＴＯＯＬ ツール 広場 ズ XYZZY; do
    NATIVE_SJIS_ARGS=1 compare "search for $word in the native build's database" \
      with_native_database /S=catalog.db /F="$word"
  done
  compare "database of a newer version" with_newer_database \
    sample.log /S=catalog.db
  unset DATABASES
  compare "not a database" with_not_a_database sample.log /S=catalog.db
  compare "database directory missing" with_sample sample.log /S=nodir/catalog.db
  compare "search without a database" with_sample /F=ver
else
  record "catalogue database" "no sqlite3 tool"
fi

# --- names -------------------------------------------------------------------
EXPECT_FILES="out/ツール10.LST out/ツー_211.LST" \
  compare "board files named from a Japanese corner name" with_corner \
  corner.log /O=out /C /R /V=SIZE
# (Option values are upper-cased byte by byte, second bytes too, as on
# MS-DOS: a name such as "出力", 0x8F 0x6F, would turn into "衆力" here.)
SCREEN_FROM="テスト" SCREEN_TO="$(sjis テスト)" EXPECT_FILES="日本/ツール10.LST 日本/tirago.lst" \
  compare "Japanese log name and directory" with_japanese_names \
  "テスト.log" /O="日本" /V=SIZE
DATABASES=日本/catalog.db SCREEN_FROM="テスト" SCREEN_TO="$(sjis テスト)" \
  EXPECT_FILES="日本/catalog.db" \
  compare "Japanese log name in a database in a Japanese directory" \
  with_japanese_names "テスト.log" /S="日本/catalog.db"
compare "word with a blank, quoted by wine" with_blank_names "my log.log" /C
compare "wildcard word" with_blank_names "*.LOG" /O=out /V=SIZE
compare "wildcard word matching nothing" with_sample "none*.log" /C

# --- raw command lines ---------------------------------------------------------
RAW='*.LOG "my log.log" /O=out /V=SIZE' \
  compare "raw: wildcard word, then a quoted word with a blank" \
  with_blank_names "*.LOG" "my log.log" /O=out /V=SIZE
RAW=$'\tb.log  \t"my log.log' \
  compare "raw: tabs separate, an unclosed quote runs to the end" \
  with_blank_names b.log "my log.log"
mkdir -p "$work/program dir"
cp "$exe" "$work/program dir/mebra.exe"
RAW_EXE="$work/program dir/mebra.exe" RAW='b.log /C' \
  compare "raw: program name quoted with a blank" with_blank_names b.log /C
# A quoted wildcard is a name as written: no file is called "*.log". (The
# native build expands it: a POSIX shell leaves no quotes to tell.)
RAW='"*.log" /C' SCREEN_FROM='\[\*\]' SCREEN_TO='*' \
  compare "raw: quoted wildcard is literal" with_sample "[*].log" /C

# --- every fixture log -----------------------------------------------------------
for fixture in "${fixtures[@]}"; do
  label="${fixture#"$root"/}"
  compare "$label, all outputs" with_fixture "$(basename "$fixture")" /O=out /C /R /V=SIZE
  compare "$label, echo" with_fixture "$(basename "$fixture")" /D /V=LIMIT,SOROE /C
done
if [ "${#fixtures[@]}" -gt 1 ]; then
  compare "all fixture logs through one wildcard word" with_all_fixtures \
    "*.log" /O=out /C /R /V=DATE
fi

# --- every fixture log in other encodings (converted by iconv) ---------------
with_converted() {
  iconv -f CP932 -t "$encoding" "$fixture" >"$(basename "$fixture")" && mkdir out
}
for fixture in "${fixtures[@]}"; do
  label="${fixture#"$root"/}"
  for encoding in UTF-8 EUC-JP-MS ISO-2022-JP; do
    iconv -f CP932 -t "$encoding" "$fixture" >/dev/null 2>&1 || continue
    compare "$label in $encoding, all outputs" with_converted \
      "$(basename "$fixture")" /O=out /C /R /V=SIZE
  done
done

"$wine_run" --kill
echo
for f in "${failures[@]}"; do echo "failed: $f"; done
echo "windows e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
