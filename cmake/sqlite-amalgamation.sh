#!/usr/bin/env bash
# Makes SQLite's single-file form (sqlite3.c, sqlite3.h) from Debian's source
# package, for the Windows cross build, in DIR. Nothing is done when DIR
# already holds both files.
#   cmake/sqlite-amalgamation.sh DIR
# Needs deb-src entries in apt's sources, dpkg-dev (to unpack the package and
# apply Debian's patches) and tcl (SQLite's build scripts). apt checks the
# downloaded files against the signed package index.
set -euo pipefail

dir="${1:?usage: $0 DIR}"
if [ -s "$dir/sqlite3.c" ] && [ -s "$dir/sqlite3.h" ]; then
  exit 0
fi
for tool in apt-get dpkg-source tclsh make cc; do
  command -v "$tool" >/dev/null || {
    echo "$0: $tool is missing (Debian: apt-get install dpkg-dev tcl make gcc)" >&2
    exit 1
  }
done

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
work="$(mktemp -d "$dir/fetch.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The version of the system library when it is installed, so that both
# builds run the same SQLite; the newest in the index otherwise.
package=sqlite3
installed="$(dpkg-query -W -f='${Version}' libsqlite3-0 2>/dev/null || true)"
cd "$work"
if ! { [ -n "$installed" ] && apt-get source -q "$package=$installed" >fetch.log 2>&1; } &&
  ! apt-get source -q "$package" >fetch.log 2>&1; then
  cat fetch.log >&2
  echo "$0: apt-get source $package failed; apt needs a deb-src entry" \
    "(see .ci/run)" >&2
  exit 1
fi
source_dir="$(find . -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)"
[ -n "$source_dir" ] || { echo "$0: no unpacked source in $work" >&2; exit 1; }

mkdir build
cd build
if ! { "../$source_dir/configure" --disable-tcl >configure.log 2>&1 &&
  make sqlite3.c >make.log 2>&1; }; then
  tail -n 30 configure.log make.log >&2 2>/dev/null || true
  echo "$0: making sqlite3.c failed" >&2
  exit 1
fi
cp sqlite3.h "$dir/sqlite3.h.new"
cp sqlite3.c "$dir/sqlite3.c.new"
(cd "$work" && ls ./*.dsc) | sed 's|^\./||' >"$dir/SOURCE"
mv "$dir/sqlite3.h.new" "$dir/sqlite3.h"
mv "$dir/sqlite3.c.new" "$dir/sqlite3.c"
