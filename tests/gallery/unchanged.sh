#!/bin/sh
# `make gallery` on a tree whose gallery is up to date changes nothing the
# programs draw: the gallery, its list and the screenshots are written into
# a copy of the committed ones.  The figures and their list must come out
# byte for byte as they went in.  A screenshot is the program's view inside
# pixels of the machine's own: the window manager's title bar, the page's
# bar and text, which the fonts installed draw, and which differ between
# two correct machines.  So of each screenshot only what the program draws
# is compared: the committed one must hold, somewhere, the figure that the
# headless display draws now of its input, pixel for pixel, as the one just
# taken does (tools/gallery.sh checks that one where it takes it), and the
# page's, whose size the browser's viewport sets, must be as large; and
# make gallery keeps a screenshot whose view has not changed, whatever the
# pixels around it.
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

tools="Xvfb openbox xdotool import compare identify convert"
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
# As another machine's fonts would, the copies get a pixel of their own
# outside the view (the corner, in the frame or the page): make gallery
# must keep them as they are all the same.
mkdir -p "$scratch/before"
for shot in "$scratch"/screenshots/*.png; do
  convert "$shot" -fill 'rgb(1,2,3)' -draw 'point 0,0' "$shot"
  cp "$shot" "$scratch/before/"
done
"$source/tools/gallery.sh" "$bin" "$scratch" "$@"

status=0
for part in gallery gallery.md; do
  diff -r "$docs/$part" "$scratch/$part" >&2 || status=1
done
for shot in "$scratch"/before/*.png; do
  cmp -s "$shot" "$scratch/screenshots/$(basename "$shot")" ||
    { echo "FAIL: make gallery took screenshots/$(basename "$shot") again though its view is the same" >&2; status=1; }
done
[ $status -eq 0 ] || echo "FAIL: make gallery would change the committed files above" >&2

# The figure each screenshot shows (tools/gallery.sh takes both after the
# same input).
figure=$docs/gallery/curve-lines-5-4-4-5.png
shots="curve-lines.png"
[ $# -eq 0 ] || shots="$shots curve-lines-page.png"
for shot in $shots; do
  committed=$docs/screenshots/$shot
  if [ ! -f "$committed" ]; then
    echo "FAIL: $committed is missing" >&2
    status=1
    continue
  fi
  # The best place of the figure in the picture, and how many of its pixels
  # differ there ("0 @ 1,20"); compare fails outright when no place comes
  # close.
  found=$(compare -metric AE -subimage-search "$committed" "$figure" null: 2>&1) || true
  case $found in
    "0 @ "*) ;;
    *)
      echo "FAIL: $committed does not show the figure of $figure ($found): run make gallery" >&2
      status=1
      ;;
  esac
done
if [ $# -ne 0 ]; then
  sizes=$(identify -format '%w x %h\n' "$docs/screenshots/curve-lines-page.png" "$scratch/screenshots/curve-lines-page.png")
  if [ "$(echo "$sizes" | sort -u | wc -l)" -ne 1 ]; then
    echo "FAIL: the page's screenshot is $(echo "$sizes" | head -1), make gallery takes it at $(echo "$sizes" | tail -1)" >&2
    status=1
  fi
fi
exit $status
