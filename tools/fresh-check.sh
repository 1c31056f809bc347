#!/bin/sh
# `make fresh-check`, the release check: the README's two commands on a
# machine that has nothing but a minimal Debian 12.
#
#   tools/fresh-check.sh ROOT [TARGET...]
#                                        build a minimal Debian 12 (bookworm)
#                                        root in ROOT, install make, git and
#                                        ca-certificates in it, clone the last
#                                        commit of this repository into it and
#                                        run `make run` (no screen there),
#                                        `make test` and then `make TARGET`
#                                        for each TARGET inside it
#   tools/fresh-check.sh --unmount ROOT  unmount what a run that was killed
#                                        left mounted under ROOT
#
# ROOT is built with `debootstrap --variant=minbase` from the Debian mirror
# that this machine's apt uses, and entered with chroot; /proc, /sys and a
# /dev of its own (a tmpfs with the few device nodes the programs and tests
# use, a private devpts and a /dev/shm) are mounted there while it runs.
# Every exit path unmounts them, and ROOT is removed only once findmnt shows
# nothing mounted under it, with `rm -rf --one-file-system`.
#
# The packages debootstrap and apt fetch are kept in ROOT.cache/, so a second
# run downloads nothing; they are the same packages either way.  The log of
# the run is ROOT.log.  ROOT is removed when the check passes and kept
# (unmounted) when it fails.  Uncommitted changes are not part of the check.
set -eu

usage() {
  echo "usage: tools/fresh-check.sh ROOT [TARGET...] | --unmount ROOT" >&2
  exit 2
}
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    exec sudo "$0" "$@"
  fi
  echo "fresh-check: debootstrap, mount and chroot need root; run it as root or with sudo" >&2
  exit 1
fi
unmount_only=false
if [ "${1:-}" = "--unmount" ]; then
  unmount_only=true
  shift
  [ $# -eq 1 ] || usage
fi
[ $# -ge 1 ] || usage
# The make targets to run after make test, one a line, each with its
# arguments (`fuzz FUZZ_TIME=5`).
targets=$(shift; for t in "$@"; do echo "$t"; done)

source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$(dirname "$1")"
root=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cache=$root.cache
log=$root.log
suite=bookworm

say() {
  echo "fresh-check: $*"
}

# The mount points at or under ROOT, deepest first.
mounts_under() {
  findmnt -rn -o TARGET | sed 's/\\x20/ /g' | awk -v r="$root" '$0 == r || index($0, r "/") == 1' |
    awk '{ print length($0) " " $0 }' | sort -rn | cut -d' ' -f2-
}

# Ends what still runs inside ROOT (an X server a test left, say), then
# unmounts everything under it.  Fails when something stays mounted.
release_root() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -KILL "${proc#/proc/}" 2>/dev/null || true
  done
  mounts_under | while IFS= read -r target; do
    umount "$target" 2>/dev/null || umount -l "$target" || true
  done
  left=$(mounts_under)
  if [ -n "$left" ]; then
    echo "fresh-check: still mounted under $root, so it is not removed:" >&2
    echo "$left" >&2
    return 1
  fi
}

remove_root() {
  release_root || exit 1
  rm -rf --one-file-system "$root"
}

if $unmount_only; then
  release_root
  say "nothing is mounted under $root"
  exit 0
fi

# One URI for SUITE from this machine's apt sources: one-line .list files and
# deb822 .sources files alike.
mirror_for() {
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v s="$1" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++;
                                 if ($(i + 1) == s) { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v s="$1" 'BEGIN { RS = ""; FS = "\n" }
      { deb = 0; uri = ""; found = 0
        for (n = 1; n <= NF; n++) {
          if ($n ~ /^Types:/ && $n ~ /[ \t]deb([ \t]|$)/) deb = 1
          if ($n ~ /^URIs:/) { split($n, w, /[ \t]+/); uri = w[2] }
          if ($n ~ /^Suites:/) { m = split($n, w, /[ \t]+/); for (k = 2; k <= m; k++) if (w[k] == s) found = 1 }
        }
        if (deb && found && uri != "") { print uri; exit } }' "$file"
  done
}
mirror=$(mirror_for $suite | head -1)
security=$(mirror_for $suite-security | head -1)
if [ -z "$mirror" ]; then
  echo "fresh-check: this machine's apt has no source for Debian $suite (/etc/apt/sources.list*)" >&2
  exit 1
fi

commit=$(git -C "$source" rev-parse --short HEAD)
if [ -n "$(git -C "$source" status --porcelain --untracked-files=no)" ]; then
  say "note: the working tree has uncommitted changes; the check runs commit $commit without them"
fi

: > "$log"
start=$(date +%s)
stage_start=$start
stage() {
  now=$(date +%s)
  say "$1 ($((now - stage_start)) s)"
  stage_start=$now
}

# Long steps run in the background, each in a process group of its own
# (setsid), while this shell waits for them, so that a signal ends the check
# at once: the shell only takes a signal between commands, and `wait` is one.
# The step's whole group is then ended before the root is released.
child=""
stop_child() {
  [ -n "$child" ] || return 0
  kill -TERM "-$child" 2>/dev/null || return 0
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "-$child" 2>/dev/null || return 0
    sleep 0.5
  done
  kill -KILL "-$child" 2>/dev/null || true
}
trap 'stop_child; release_root' EXIT
trap 'exit 130' INT TERM HUP

if [ -e "$root" ]; then
  say "removing the root of an earlier run"
  remove_root
fi

say "building a minimal Debian $suite root in $root from $mirror (log: $log)"
mkdir -p "$cache/debootstrap" "$cache/apt"
setsid debootstrap --variant=minbase --include=make,git,ca-certificates --cache-dir="$cache/debootstrap" \
  $suite "$root" "$mirror" >> "$log" 2>&1 &
child=$!
status=0
wait $child || status=$?
child=""
if [ $status -ne 0 ]; then
  tail -n 30 "$log" >&2
  echo "fresh-check: debootstrap failed; the whole log is $log" >&2
  exit 1
fi
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -z "$security" ] || echo "deb $security $suite-security main"
} > "$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The network goes with the machine, not with the project: certificate
# authorities this machine added locally (a proxy's, say) are trusted in the
# root too, by the system's store and by npm, which otherwise trusts only
# its own list.
if ls /usr/local/share/ca-certificates/*.crt >/dev/null 2>&1; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates > /dev/null 2>&1
  mkdir -p "$root/usr/etc"
  for npmrc in "$root/etc/npmrc" "$root/usr/etc/npmrc"; do
    echo "cafile=/etc/ssl/certs/ca-certificates.crt" > "$npmrc"
  done
fi
stage "root built: Debian $(cat "$root/etc/debian_version"), $(chroot "$root" dpkg-query -W -f='.\n' | wc -l) packages"

mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
mount -t tmpfs -o mode=755,nosuid devtmp "$root/dev"
for node in "null c 1 3" "zero c 1 5" "full c 1 7" "random c 1 8" "urandom c 1 9" "tty c 5 0"; do
  set -- $node
  mknod -m 666 "$root/dev/$1" "$2" "$3" "$4"
done
mkdir -m 755 "$root/dev/pts"
mkdir -m 1777 "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount --bind "$cache/apt" "$root/var/cache/apt/archives"

git clone --quiet --no-hardlinks "$source" "$root/root/curves"
stage "cloned commit $commit into /root/curves"

# Runs CMD in ROOT as a user meets it, with a login shell's environment and
# nothing of ours; its output is shown and logged, and the status is CMD's.
run_in_root() {
  setsid sh -c '
    { chroot "$1" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/sh TERM="$2" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/sh -c "cd /root/curves && $3" 2>&1
      echo $? > "$1.status"; } | tee -a "$4"' sh "$root" "${TERM:-dumb}" "$1" "$log" &
  child=$!
  wait $child || true
  child=""
  status=$(cat "$root.status")
  rm -f "$root.status"
  return "$status"
}

say "make run, with no screen:"
if ! run_in_root "make run" || [ ! -f "$root/root/curves/build/default/demo/curve-lines.png" ]; then
  echo "fresh-check: make run failed in the fresh root (kept in $root, log $log)" >&2
  exit 1
fi
stage "make run drew the demo"

say "make test:"
if ! run_in_root "make test"; then
  echo "fresh-check: make test failed in the fresh root (kept in $root, log $log)" >&2
  exit 1
fi
stage "make test passed"

# Each further target, and what it leaves changed in the clone: a target
# that runs in a clean checkout leaves the committed files as they were.
newline='
'
IFS=$newline
for target in $targets; do
  unset IFS
  say "make $target:"
  if ! run_in_root "make $target"; then
    echo "fresh-check: make $target failed in the fresh root (kept in $root, log $log)" >&2
    exit 1
  fi
  changed=$(git -C "$root/root/curves" status --porcelain --untracked-files=no)
  if [ -n "$changed" ]; then
    echo "fresh-check: make $target changed committed files in the fresh root:" >&2
    echo "$changed" >&2
    exit 1
  fi
  stage "make $target passed"
  IFS=$newline
done
unset IFS

release_root
remove_root
trap - EXIT
say "passed on commit $commit in $(( $(date +%s) - start )) s"
