#!/bin/sh
# `make version`: the version of the tree, once everything that names it
# agrees: project() in CMakeLists.txt, the kit's <curves/Version.h>
# (kit/include/Version.h), the latest release heading of CHANGELOG.md
# ("## [0.3.0] - 2027-01-04") and the latest entry of debian/changelog, which
# must be of the same version and the same day.
#
#   tools/version.sh [SOURCE]     SOURCE: the tree (this one by default)
#
# Prints "curves VERSION", with `git describe` of the checkout after it when
# there is one; when they disagree, one line saying which and status 1.
set -eu
source=${1:-$(cd "$(dirname "$0")/.." && pwd)}

cmake=$(sed -n 's/^project(curves VERSION \([0-9][0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
heading=$(grep -m 1 -E '^## \[[0-9]+\.[0-9]+\.[0-9]+\] - [0-9]{4}-[0-9]{2}-[0-9]{2}$' "$source/CHANGELOG.md" || true)
notes=$(echo "$heading" | sed -n 's/^## \[\(.*\)\] - .*/\1/p')
notes_day=$(echo "$heading" | sed -n 's/^## \[.*\] - \(.*\)/\1/p')
header=$(sed -n 's/^#define CURVES_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9][0-9]*\)$/\2/p' "$source/kit/include/Version.h" |
  paste -sd .)
header_string=$(sed -n 's/^#define CURVES_VERSION_STRING "\(.*\)"$/\1/p' "$source/kit/include/Version.h")
debian=$(sed -n '1s/^curves (\([^)]*\)) .*/\1/p' "$source/debian/changelog")
debian_date=$(sed -n 's/^ -- .*>  //p' "$source/debian/changelog" | head -1)
debian_day=$(date -u -d "$debian_date" +%F 2>/dev/null || true)

if [ -z "$cmake" ] || [ "$cmake" != "$notes" ] || [ "$cmake" != "$debian" ] || [ "$notes_day" != "$debian_day" ] ||
   [ "$cmake" != "$header" ] || [ "$cmake" != "$header_string" ]; then
  echo "curves: the version disagrees: CMakeLists.txt ${cmake:-none}, kit/include/Version.h ${header:-none} (\"$header_string\"), CHANGELOG.md ${notes:-none} of ${notes_day:-no day}, debian/changelog ${debian:-none} of ${debian_day:-no day}" >&2
  exit 1
fi
described=$(git -C "$source" describe --tags --always --dirty 2>/dev/null || true)
echo "curves $cmake${described:+ ($described)}"
