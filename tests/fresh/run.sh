#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12: a minimal tree
# (debootstrap --variant=minbase bookworm with git, make and ca-certificates
# added), this repository's HEAD cloned into it, then, through chroot:
#   - as a user who is not root, `make demo` prints the command that installs
#     what it needs and fails (the set-up step's exit code 1) before building;
#   - as root, `make demo` installs what it needs, builds mebra and prints the
#     search result; a second `make demo` installs nothing; `make test` passes.
# The bare tree is made once per machine and kept as a tar file
# ($MEBRA_FRESH_CACHE, by default /var/cache/mebra/bookworm-minbase.tar).
# Needs root (chroot, mount) and debootstrap.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cache=${MEBRA_FRESH_CACHE:-/var/cache/mebra/bookworm-minbase.tar}

fail() {
  echo "fresh: FAILED: $*" >&2
  exit 1
}

# The mirror that apt on this machine uses for Debian itself.
mirror() {
  local m
  m=$(sed -n 's|^URIs:[[:space:]]*\([^[:space:]]*/debian\)/*[[:space:]]*$|\1|p' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  [ -n "$m" ] || m=$(sed -n 's|^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*/debian\)/* bookworm .*|\2|p' \
    /etc/apt/sources.list 2>/dev/null | head -n 1)
  echo "${m:-http://deb.debian.org/debian}"
}

make_cache() {
  local tree
  mkdir -p "$(dirname "$cache")"
  tree=$(mktemp -d /var/tmp/mebra-debootstrap.XXXXXX)
  echo "fresh: making the bare tree (debootstrap from $(mirror))"
  debootstrap --variant=minbase --include=git,make,ca-certificates bookworm "$tree" "$(mirror)" \
    >"$tree.log" 2>&1 || { tail -n 20 "$tree.log" >&2; rm -rf "$tree" "$tree.log"; fail "debootstrap"; }
  rm -f "$tree"/var/cache/apt/archives/*.deb
  tar -C "$tree" -cf "$cache.part" . && mv "$cache.part" "$cache"
  rm -rf "$tree" "$tree.log"
}
[ -s "$cache" ] || make_cache

root=""
cleanup() {
  [ -n "$root" ] || return 0
  # Nothing started inside the tree outlives the test.
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  umount -l "$root/proc" 2>/dev/null || true
  umount -l "$root/dev" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

root=$(mktemp -d /var/tmp/mebra-fresh.XXXXXX)
tar -C "$root" -xf "$cache"
chmod 755 "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The tree reaches the network as this machine does: it trusts the
# certificate authorities this machine added to its own (a proxy's, say),
# and Node, which keeps its own list, is pointed at that store.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null 2>&1
fi
mount --bind /dev "$root/dev"
mount -t proc proc "$root/proc"

run_as() {
  local user=$1 home=$2 dir=$3 cmd=$4
  chroot --userspec="$user:$user" "$root" env -i HOME="$home" \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt sh -c "cd $dir && $cmd" 2>&1
}

# A user who is not root: the install command, no build.
chroot "$root" useradd -m newcomer
git clone -q "$repo" "$root/home/newcomer/mebra"
chroot "$root" chown -R newcomer:newcomer /home/newcomer/mebra
status=0
out=$(run_as newcomer /home/newcomer /home/newcomer/mebra 'make demo') || status=$?
printf '%s\n' "$out" | sed 's/^/fresh (newcomer): /'
[ $status -ne 0 ] || fail "make demo without root exited 0"
printf '%s\n' "$out" | grep -q "apt-get install -y .*libsqlite3-dev" ||
  fail "make demo without root printed no install command"
printf '%s\n' "$out" | grep -q "demo\] Error 1" || fail "the set-up step did not exit 1"
[ ! -e "$root/home/newcomer/mebra/build" ] || fail "make demo without root began to build"

# Root: everything installed on the way.
git clone -q "$repo" "$root/src/mebra"
out=$(run_as root /root /src/mebra 'make demo') || fail "make demo: $(printf '%s\n' "$out" | tail -n 30)"
printf '%s\n' "$out" | grep -q '^deps: installing .*cmake' || fail "make demo installed nothing"
printf '%s\n' "$out" | grep -q 'TETRA.LZH 1994-02-14' || fail "make demo printed no search result"
echo "fresh: make demo as root installed what it needs and printed the search result"
out=$(run_as root /root /src/mebra 'make demo') || fail "second make demo: $(printf '%s\n' "$out" | tail -n 30)"
! printf '%s\n' "$out" | grep -qE '^deps: installing|apt-get' || fail "the second make demo installed again"
echo "fresh: a second make demo installed nothing"
out=$(run_as root /root /src/mebra 'make test') || fail "make test: $(printf '%s\n' "$out" | tail -n 60)"
printf '%s\n' "$out" | grep -E '^deps: installing|tests passed'
echo "fresh: make test passed"
