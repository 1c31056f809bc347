#!/bin/sh
# Installs those of the Debian packages named as arguments that are missing.
# Asks dpkg first, so a machine that has everything installs nothing and
# prints nothing.
#
# Each missing package gets one line; apt itself is quiet, and what it says
# goes to a log that is shown only when it fails.  Recommends are never
# installed: every package the project uses is named in its own lists.  When
# another apt or dpkg holds the lock, this waits for it (up to 10 minutes)
# instead of failing.
#
#   tools/ensure-deps.sh [--stamp FILE] PACKAGE...
#
# --stamp FILE: touch FILE after installing anything, so that a build can
# tell that it should look for its optional tools again.
set -eu
stamp=""
if [ "${1:-}" = "--stamp" ]; then
  stamp=${2:?usage: tools/ensure-deps.sh [--stamp FILE] PACKAGE...}
  shift 2
fi
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "curves: this system has no dpkg to ask for the Debian packages$(printf ' %s' "$@"); install what they hold yourself and run make with SKIP_DEPS=1" >&2
  exit 1
fi
missing=""
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo="sudo"
else
  echo "curves: missing packages:$missing; install them with: sudo apt-get install -y --no-install-recommends$missing" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "curves: missing packages:$missing, and this system has no apt-get to install them" >&2
  exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/curves-apt.XXXXXX")
trap 'rm -f "$log"' EXIT

# apt-get waits for dpkg's lock itself (DPkg::Lock::Timeout) but not for the
# lock of its lists or of its download folder: those are retried here.
waited=0
apt() {
  while :; do
    : > "$log"
    $sudo env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -qq -o DPkg::Lock::Timeout=600 \
      -o Dpkg::Use-Pty=0 -o APT::Color=0 "$@" >> "$log" 2>&1 && return 0
    if grep -q "^E: Could not get lock" "$log" && [ $waited -lt 600 ]; then
      [ $waited -eq 0 ] && echo "curves: another apt or dpkg is running; waiting for it"
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    echo "curves: apt-get $1 failed:" >&2
    cat "$log" >&2
    exit 1
  done
}

for pkg in $missing; do
  echo "curves: installing $pkg"
done
apt update
apt install -y --no-install-recommends $missing
if [ -n "$stamp" ]; then
  mkdir -p "$(dirname "$stamp")"
  touch "$stamp"
fi
