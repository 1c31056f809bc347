#!/bin/sh
# The source of libwebp for the web build: Debian 12's own source package,
# the version its libwebp-dev is built from, with Debian's patches applied.
# Debian has no libwebp for WebAssembly, so the web build compiles this one
# with Emscripten (web/WebBuild.cmake) for the page's animations.
#
#   tools/webp-source.sh DEST
#
# Downloads the package's three files from Debian's archive, checks each
# against the SHA-256 that the package's .dsc gives (pinned here, so that
# nothing else is ever built), and unpacks them with dpkg-source into DEST,
# which then holds libwebp's CMakeLists.txt.  A DEST that holds this
# version already is left as it is, and nothing is downloaded.  Needs curl
# and dpkg-source (the Makefile's WEB_DEPS).
set -eu
if [ $# -ne 1 ]; then
  echo "usage: tools/webp-source.sh DEST" >&2
  exit 2
fi
dest=$1
version=1.2.4-0.2+deb12u1
stamp=$dest/.curves-source
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
  exit 0
fi

# Each file and its SHA-256, as the package's .dsc gives them.
files="libwebp_1.2.4-0.2+deb12u1.dsc d9ed0b59e2010f255c28d0869fd15b31f9b08aed757bfc91862d43aa9ec1aa99
libwebp_1.2.4.orig.tar.gz 7bf5a8a28cc69bcfa8cb214f2c3095703c6b73ac5fba4d5480c205331d9494df
libwebp_1.2.4-0.2+deb12u1.debian.tar.xz 69cdba4dfe2e1b34d55fa80c1b29c31cacd40dd183812d6bcca7e508a2f7afcd"
# The security archive has the update; its pool keeps the original too,
# until a later update replaces this version there.  Debian's snapshot
# archive keeps every file it ever published, so the build still finds
# this version once the pool has moved on.
archives="http://deb.debian.org/debian-security/pool/updates/main/libw/libwebp
http://security.debian.org/debian-security/pool/updates/main/libw/libwebp
http://snapshot.debian.org/archive/debian-security/20250520T000000Z/pool/updates/main/libw/libwebp"

work=$(mktemp -d "${TMPDIR:-/tmp}/curves-webp.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "curves: downloading libwebp $version (Debian's source package)"
printf '%s\n' "$files" | while read -r name sum; do
  got=""
  for archive in $archives; do
    if curl -fsSL --retry 2 -o "$work/$name" "$archive/$name" 2>"$work/curl.log"; then
      got=yes
      break
    fi
  done
  if [ -z "$got" ]; then
    echo "curves: cannot download $name from Debian's archive: $(cat "$work/curl.log")" >&2
    exit 1
  fi
  if [ "$(sha256sum "$work/$name" | cut -d' ' -f1)" != "$sum" ]; then
    echo "curves: $name from Debian's archive is not the file this build was made for (its SHA-256 differs)" >&2
    exit 1
  fi
done
# The files are checked above; dpkg-source need not look for the
# maintainer's key, which no keyring here holds.
dpkg-source --no-check -x "$work/libwebp_$version.dsc" "$work/source" > "$work/unpack.log" 2>&1 || {
  cat "$work/unpack.log" >&2
  echo "curves: dpkg-source could not unpack libwebp $version" >&2
  exit 1
}
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv "$work/source" "$dest"
echo "$version" > "$stamp"
