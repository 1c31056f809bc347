#!/bin/sh
# `make install` and `make uninstall`: the programs, their menu entries,
# icons, AppStream files and manual pages, and the kit for programs of other
# projects, under a prefix.
#
#   tools/install.sh install BUILD PREFIX     cmake --install BUILD --prefix
#                                             PREFIX --strip (the programs keep
#                                             their resource block)
#   tools/install.sh uninstall BUILD PREFIX   removes exactly the files that
#                                             install puts under PREFIX, and the
#                                             folders of curves' own that are
#                                             left empty
#
# DESTDIR, when set, goes in front of PREFIX for both, as in a package
# build: the files land in DESTDIR/PREFIX, made for PREFIX.  Uninstall finds
# the files by installing into a folder of its own, so it needs the same
# BUILD and PREFIX, but neither the manifest of an earlier install nor
# anything else from it; files of others under PREFIX stay.
set -eu
if [ $# -ne 3 ] || { [ "$1" != install ] && [ "$1" != uninstall ]; }; then
  echo "usage: tools/install.sh install|uninstall BUILD PREFIX" >&2
  exit 2
fi
what=$1 build=$2 prefix=$3
case $prefix in
/*) ;;
*)
  echo "curves: PREFIX must be an absolute path, not \"$prefix\"" >&2
  exit 2
  ;;
esac
if [ ! -f "$build/cmake_install.cmake" ]; then
  echo "curves: $build is not a configured build tree; run make first" >&2
  exit 1
fi
destdir=${DESTDIR:-}
root=$destdir$prefix

if [ "$what" = install ]; then
  echo "curves: installing into $root"
  umask 022
  out=$(DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" --strip 2>&1) || {
    printf '%s\n' "$out" >&2
    exit 1
  }
  exit 0
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
out=$(DESTDIR=$stage cmake --install "$build" --prefix "$prefix" 2>&1) || {
  printf '%s\n' "$out" >&2
  exit 1
}
removed=0
for file in $(cd "$stage$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); do
  if [ -e "$root/$file" ] || [ -L "$root/$file" ]; then
    rm -f "$root/$file"
    removed=$((removed + 1))
  fi
done
# The folders only curves puts files in; the shared ones (bin, share/man/man1
# and the like) stay even when empty.
for folder in $(cd "$stage$prefix" && find . -type d \( -path '*/include/curves' -o -path '*/cmake/curves' -o \
                  -path '*/doc/curves' \) | sed 's|^\./||'); do
  rmdir "$root/$folder" 2>/dev/null || true
done
echo "curves: removed $removed files from $root"
