#!/bin/sh
# `make deb`: builds the Debian source package of debian/ and its binary
# packages the way Debian builds them, with `dpkg-buildpackage -us -uc`
# (the tests run in the build unless DEB_BUILD_OPTIONS has nocheck), and
# checks the source package and the binary ones with lintian.
#
#   tools/deb.sh DIR     DIR is a folder of the build, e.g. build/deb
#
# dpkg-buildpackage writes its packages beside the source, so the source
# goes to DIR/curves-VERSION first: the files git tracks or would (none it
# ignores), as they are in the work tree.  The source package (.dsc and
# .tar.xz), the .debs and the .changes land in DIR.  The exit status is 1
# when the build fails or lintian reports an error or a warning; the last
# line names the .changes.
set -eu
umask 022
if [ $# -ne 1 ]; then
  echo "usage: tools/deb.sh DIR" >&2
  exit 2
fi
source=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
# The copy goes inside DIR, so DIR must not hold the source itself.
case $source/ in
"$dir"/*)
  echo "deb: DIR must be a folder of its own, such as build/deb, not one that holds the source: $1" >&2
  exit 2
  ;;
esac
if ! files=$(git -C "$source" ls-files -z --cached --others --exclude-standard 2>/dev/null | tr '\0' '\n') || [ -z "$files" ]; then
  echo "deb: $source is not a git checkout; the source package is made of the files git tracks" >&2
  exit 1
fi
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
tree=$dir/curves-$version

rm -rf --one-file-system "$tree"
rm -f "$dir"/curves_* "$dir"/curves-dbgsym_* "$dir"/libcurves-kit-dev_*
mkdir -p "$tree"
# Each tracked file that the work tree has (one deleted but not committed is
# left out), with its mode.
(cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  xargs -0 cp --parents -P --preserve=mode -t "$tree")

# As many jobs as CMake's builds take (CMAKE_BUILD_PARALLEL_LEVEL), or one
# a CPU, unless DEB_BUILD_OPTIONS says.
options=${DEB_BUILD_OPTIONS:-}
case " $options " in
*" parallel="*) ;;
*) options="parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} $options" ;;
esac
echo "deb: dpkg-buildpackage -us -uc in $tree"
(cd "$tree" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc)
changes=$(ls "$dir"/curves_"$version"_*.changes)
echo "deb: lintian $changes"
status=0
lintian --fail-on error,warning --display-info "$changes" || status=$?
echo "deb: $changes"
exit $status
