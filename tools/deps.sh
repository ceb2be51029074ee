#!/usr/bin/env bash
# What each make target needs, in one list, and the step that provides it.
#   tools/deps.sh TARGET...      targets: demo test fuzz windows arm64 fresh ci
# Finds what is missing. As root on a system with apt-get it installs it
# (one `apt-get update`, then one `apt-get install -y` of the missing
# Debian packages), saying what it installs; npm packages come from their
# lock files with `npm ci`. Otherwise it prints the one command that would
# install them and exits 1. When nothing is missing it does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

has() { command -v "$1" >/dev/null 2>&1; }
# A header the C++ compiler finds (where the compiler is missing, so is the
# header: it comes in the same install).
header() {
  local cxx
  cxx=$(command -v c++ || command -v g++ || command -v clang++) || return 1
  printf '#include <%s>\n' "$1" | "$cxx" -E -x c++ - >/dev/null 2>&1
}
fuzzer_runtime() {
  has clang++ || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o /dev/null >/dev/null 2>&1
}
deb_src_listed() {
  grep -qsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*
}

packages=()   # Debian packages to install
npm_dirs=()   # directories whose node_modules are missing or older than the lock
sources=0     # apt's sources lack the deb-src entries the Windows build needs
foreign=0     # dpkg lacks the arm64 architecture the ARM64 build needs

# need TEST PACKAGE...: the packages are wanted unless TEST succeeds.
need() {
  local test=$1
  shift
  eval "$test" && return 0
  local p q
  for p in "$@"; do
    for q in ${packages[@]+"${packages[@]}"}; do [ "$p" = "$q" ] && continue 2; done
    packages+=("$p")
  done
}
# need_npm DIR: `npm ci` in DIR when its installed packages do not match the lock.
need_npm() {
  local dir=$1
  [ -f "$dir/package-lock.json" ] || return 0
  [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && return 0
  need 'has npm' nodejs npm
  npm_dirs+=("$dir")
}

# ---- The lists: what each target needs ---------------------------------
# The program: a compiler, CMake, make and SQLite's headers and library
# (iconv is the C library's).
needs_demo() {
  need 'has c++ || has g++' g++
  need 'has cmake' cmake
  need 'has make' make
  need 'header sqlite3.h' libsqlite3-dev
}
# The tests: GoogleTest (its sources suffice), and the programs the
# end-to-end tests run beside mebra: sqlite3 and sqlite-utils open the
# database, python3 reads the CSV files, iconv and nkf convert the logs.
needs_test() {
  needs_demo
  need 'header gtest/gtest.h || [ -e /usr/src/googletest/CMakeLists.txt ]' googletest
  need 'has sqlite3' sqlite3
  need 'has sqlite-utils' sqlite-utils
  need 'has python3' python3
  need 'has iconv' libc-bin
  need 'has nkf' nkf
}
# The fuzz targets: clang with libFuzzer and the sanitizers' runtime.
needs_fuzz() {
  need 'has clang++' clang
  need 'fuzzer_runtime' libclang-rt-dev
}
# The Windows cross build and its tests under wine: mingw-w64, GoogleTest's
# sources, wine, the ja_JP locale's source for wine's code page 932, and
# what makes SQLite's single file from Debian's source package (deb-src
# entries in apt's sources, dpkg-dev, tcl).
needs_windows() {
  needs_demo
  need 'has x86_64-w64-mingw32-g++-posix' g++-mingw-w64-x86-64-posix
  need 'has wine64 || [ -x /usr/lib/wine/wine64 ]' wine64 wine
  need '[ -e /usr/src/googletest/CMakeLists.txt ]' googletest
  need '[ -e /usr/share/i18n/locales/ja_JP ]' locales
  need 'has tclsh' tcl
  need 'has dpkg-source' dpkg-dev
  deb_src_listed || sources=1
}
# The ARM64 cross build and its tests under qemu-user: the cross compiler,
# and the arm64 C and C++ libraries and SQLite of a multiarch system (the
# architecture is added to dpkg's when missing).
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }
needs_arm64() {
  needs_demo
  need 'has aarch64-linux-gnu-g++' g++-aarch64-linux-gnu
  need 'has qemu-aarch64' qemu-user
  need '[ -e /usr/src/googletest/CMakeLists.txt ]' googletest
  dpkg --print-foreign-architectures 2>/dev/null | grep -qx arm64 || foreign=1
  need 'installed libc6:arm64' libc6:arm64
  need 'installed libstdc++6:arm64' libstdc++6:arm64
  need 'installed libsqlite3-dev:arm64' libsqlite3-dev:arm64
}
# The test of the README's commands on a fresh Debian tree.
needs_fresh() {
  need 'has debootstrap' debootstrap
  need 'has git' git
}
needs_ci() {
  needs_test
  needs_fuzz
  needs_windows
  needs_arm64
  needs_fresh
}

[ $# -gt 0 ] || { echo "usage: $0 TARGET... (demo test fuzz windows arm64 fresh ci)" >&2; exit 2; }
for target in "$@"; do
  case $target in
    demo | test | fuzz | windows | arm64 | fresh | ci) "needs_$target" ;;
    *) echo "$0: no such target: $target" >&2; exit 2 ;;
  esac
done

# Adds deb-src entries for the mirrors apt already uses.
add_deb_src() {
  local list=/etc/apt/sources.list.d/debian-src.sources
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"${list%.sources}.list"
  fi
}

if [ ${#packages[@]} -gt 0 ] || [ $sources = 1 ] || [ $foreign = 1 ]; then
  install="apt-get install -y ${packages[*]-}"
  if [ "$(id -u)" = 0 ] && has apt-get; then
    if [ $sources = 1 ]; then
      echo "deps: adding deb-src entries to apt's sources (for SQLite's source package)"
      add_deb_src
    fi
    if [ $foreign = 1 ]; then
      echo "deps: adding the arm64 architecture to dpkg's (for the ARM64 build's libraries)"
      dpkg --add-architecture arm64
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    if [ ${#packages[@]} -gt 0 ]; then
      echo "deps: installing ${packages[*]}"
      apt-get install -y -q "${packages[@]}"
    fi
  else
    [ ${#packages[@]} -eq 0 ] ||
      echo "deps: $* needs Debian packages that are missing: ${packages[*]}" >&2
    [ $sources = 0 ] || echo "deps: $* needs deb-src entries in apt's sources" >&2
    [ $foreign = 0 ] || echo "deps: $* needs dpkg's arm64 architecture (dpkg --add-architecture arm64)" >&2
    if has apt-get; then
      echo "deps: install them as root, then run it again:" >&2
      if has sudo; then
        echo "    sudo sh -c 'apt-get update && $install'" >&2
      else
        echo "    su -c 'apt-get update && $install'" >&2
      fi
    else
      echo "deps: install them with the system's package manager, then run it again" >&2
    fi
    exit 1
  fi
fi

for dir in ${npm_dirs[@]+"${npm_dirs[@]}"}; do
  echo "deps: installing the npm packages of $dir (npm ci)"
  (cd "$dir" && npm ci --no-audit --no-fund)
done
