#!/bin/sh
# `make package`: builds the Debian package "curves" in a build tree of its
# own and checks it with lintian.
#
#   tools/package.sh BUILD      BUILD is the tree, e.g. build/package
#
# The tree is a hardened release build linked without symbol tables
# (CURVES_PACKAGE, see cmake/Package.cmake), so nothing strips the programs
# after their resource block is appended.  Prints lintian's
# findings; the exit status is 1 when lintian reports an error or a warning,
# and the last line names the package file.
#
# Every file and folder the build writes is readable by all, whatever the
# caller's umask: CPack stages the package with the modes the files have in
# the tree, so a umask of 077 would otherwise make folders of 0700.
#
# Two runs on the same commit make the same bytes, in any tree: every time
# stamp in the package is SOURCE_DATE_EPOCH, which is the time of the last
# commit unless it is set already (the date of the latest entry of
# debian/changelog outside a git checkout), and the package build
# keeps the source and build paths out of the programs.
set -eu
umask 022
if [ $# -ne 1 ]; then
  echo "usage: tools/package.sh BUILD" >&2
  exit 2
fi
source=$(cd "$(dirname "$0")/.." && pwd)
build=$1

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$source/debian/changelog" | head -1)" +%s)
fi
export SOURCE_DATE_EPOCH

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCURVES_PACKAGE=ON \
  -DBUILD_TESTING=OFF -DCURVES_BENCH=OFF
rm -f "$build"/curves_*.deb
cmake --build "$build" --target package

set -- "$build"/curves_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "package: CPack made no curves_*.deb in $build" >&2
  exit 1
fi
deb=$1
echo "package: lintian $deb"
status=0
lintian --fail-on error,warning --display-info "$deb" || status=$?
echo "package: $deb"
exit $status
