#!/bin/sh
# `make gallery` on a tree whose gallery is up to date changes no file: the
# gallery, its list and the screenshots are written into a copy of the
# committed ones, which must come out byte for byte as they went in.
#
#   unchanged.sh BIN DOCS SCRATCH [SITE MODULES]
#
# BIN holds the programs, DOCS is the source's docs/, SCRATCH a folder the
# copy goes to; SITE and MODULES (build/web and the browser tests' modules)
# add the page's screenshot.  Exit status 77 when a tool the gallery needs
# is missing.
set -eu
if [ $# -ne 3 ] && [ $# -ne 5 ]; then
  echo "usage: unchanged.sh BIN DOCS SCRATCH [SITE MODULES]" >&2
  exit 2
fi
bin=$1 docs=$2 scratch=$3
shift 3
source=$(cd "$(dirname "$0")/../.." && pwd)

tools="Xvfb openbox xdotool import compare"
[ $# -eq 0 ] || tools="$tools node"
for tool in $tools; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (make test installs it)" >&2
    exit 77
  fi
done

rm -rf --one-file-system "$scratch"
mkdir -p "$scratch"
cp -R "$docs/gallery" "$docs/gallery.md" "$docs/screenshots" "$scratch/"
"$source/tools/gallery.sh" "$bin" "$scratch" "$@"

status=0
for part in gallery gallery.md screenshots; do
  diff -r "$docs/$part" "$scratch/$part" >&2 || status=1
done
if [ $status -ne 0 ]; then
  echo "FAIL: make gallery would change the committed files above" >&2
fi
exit $status
