#!/bin/sh
# `make gallery`: draws a few figures of each program on the headless display
# into DOCS/gallery/ and lists them, with the input that drew them, in
# DOCS/gallery.md; then takes DOCS/screenshots/curve-lines.png, the real
# window of curve-lines with its title bar, on the SDL display, and with SITE
# and MODULES DOCS/screenshots/curve-lines-page.png, its page in a browser.
#
#   tools/gallery.sh BIN DOCS [SITE MODULES]
#                                       write the gallery and the screenshots;
#                                       SITE is build/web, MODULES where npm
#                                       installed the browser tests' modules;
#                                       a picture whose pixels have not changed
#                                       keeps its file, and a screenshot whose
#                                       size and view have not changed too
#   tools/gallery.sh --check BIN DOCS   draw the gallery again in a temporary
#                                       folder and fail unless DOCS holds the
#                                       same pixels and the same list (77: no
#                                       ImageMagick to compare with)
#
# BIN holds the programs, and BIN/../programs.sh, which the build writes from
# cmake/Programs.cmake, their names and titles.  The screenshot is taken
# on a private Xvfb with the openbox window manager: xdotool presses and
# releases in the window, and ImageMagick's import takes the window with its
# frame once the figure is complete; its view must hold the same pixels as
# the gallery's figure of the same input.  So must the page's
# (tools/web-screenshot.mjs, in headless Chromium).  Around the view, the
# fonts installed and the window manager's theme make a screenshot's pixels,
# which differ from machine to machine: --check leaves the screenshots alone,
# and tests/gallery/unchanged.sh compares only the view they show.
set -eu

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
if [ $# -ne 2 ] && { $check || [ $# -ne 4 ]; }; then
  echo "usage: tools/gallery.sh BIN DOCS [SITE MODULES], or tools/gallery.sh --check BIN DOCS" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
facts=$(dirname "$bin")/programs.sh
if [ ! -f "$facts" ]; then
  echo "gallery: $facts is missing: configure the build first" >&2
  exit 1
fi
. "$facts"
docs=$2
site=${3:-}
modules=${4:-}

# One figure a line: the program, then its input, commands separated by ';',
# as cmake/Programs.cmake's GALLERY lists them.  The image is named after
# the program and the numbers of the input.
figures=$(for program in $programs; do gallery "$program" | sed "s/^/$program;/"; done)

what() {
  case $1 in
    curve-sweep) echo "each press draws a whole figure at once." ;;
    curve-dots) echo "a press starts a figure that grows dot by dot; each image is the finished figure." ;;
    curve-lines) echo "the press sets the outer curve, the release the inner one; each image is the finished figure." ;;
  esac
}

image_name() {  # program, input
  numbers=$(printf '%s' "$2" | tr -cs '0-9.\n' '-' | sed 's/^-//; s/-$//')
  echo "$1-$numbers.png"
}

if $check && ! command -v compare >/dev/null 2>&1; then
  echo "gallery: SKIP: compare (ImageMagick) is not installed" >&2
  exit 77
fi
for program in $programs; do
  if [ ! -x "$bin/$program" ]; then
    echo "gallery: $bin/$program is missing; build first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/gallery"

# Draws every figure at once; the animations take a few seconds each.
n=0
pids=""
echo "$figures" > "$work/figures"
while IFS= read -r line; do
  n=$((n + 1))
  program=${line%%;*}
  input=${line#*;}
  image=$(image_name "$program" "$input")
  {
    printf '%s\n' "$input" | tr ';' '\n'
    printf '%s\n' "wait idle 600" "snapshot $work/gallery/$image" close
  } > "$work/script-$n"
  CURVES_DISPLAY=headless CURVES_SCRIPT="$work/script-$n" "$bin/$program" 2> "$work/stderr-$n" &
  pids="$pids $!:$n"
done < "$work/figures"
failed=false
for entry in $pids; do
  if ! wait "${entry%%:*}"; then
    echo "gallery: figure ${entry#*:} failed: $(cat "$work/stderr-${entry#*:}")" >&2
    failed=true
  fi
done
$failed && exit 1

# The list, a table per program: the images side by side, each over its input.
{
  echo "# Gallery"
  echo
  echo "Figures of the three programs as the headless display draws them, one"
  echo "pixel per view unit. \`make gallery\` draws them again from the input"
  echo "under each image (\`cmake/Programs.cmake\` holds the list)."
  for program in $programs; do
    echo
    echo "## $program (\"$(title "$program")\")"
    echo
    echo "In $program $(what "$program")"
    echo
    images=""
    inputs=""
    rule=""
    while IFS= read -r line; do
      [ "${line%%;*}" = "$program" ] || continue
      input=${line#*;}
      image=$(image_name "$program" "$input")
      images="$images ![$program, $(echo "$input" | sed 's/;/, /g')](gallery/$image) |"
      inputs="$inputs \`$(echo "$input" | sed 's/;/` then `/g')\` |"
      rule="$rule---|"
    done < "$work/figures"
    echo "|$images"
    echo "|$rule"
    echo "|$inputs"
  done
} > "$work/gallery.md"

# The total time the process $1 has run on a CPU, in clock ticks.
cpu_time() {
  awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo gone
}

# Waits until the process $1 has run for no time in half a second: its
# window has nothing left to draw.
wait_until_idle() {
  last=$(cpu_time "$1")
  for _ in $(seq 120); do
    sleep 0.5
    now=$(cpu_time "$1")
    [ "$now" = "$last" ] && return 0
    last=$now
  done
  echo "gallery: $2 was still busy after a minute" >&2
  return 1
}

# Ends the program, openbox and Xvfb that screenshot started.
stop_screen() {
  [ -s "$work/program" ] && kill "$(cat "$work/program")" 2>/dev/null || true
  for pid in $pids; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# The window of curve-lines, framed by openbox on a private Xvfb, after a
# press at (5, 4) and a release at (4, 5), written to $1.
screenshot() {
  for tool in Xvfb openbox xdotool import; do
    if ! command -v $tool >/dev/null 2>&1; then
      echo "gallery: $tool is not installed (make gallery installs it)" >&2
      return 1
    fi
  done
  Xvfb -displayfd 3 -screen 0 320x280x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  pids="$!"
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "gallery: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$(cat "$work/display")"
  # The title bar holds the window's icon, its title and the close box: the
  # usual five buttons leave no room for "Vell 2.1" over a view 151 pixels
  # wide.  openbox starts the program once it manages the screen, so the
  # window is framed from the start.
  cat > "$work/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><titleLayout>NLC</titleLayout></theme>
</openbox_config>
XML
  openbox --config-file "$work/openbox.xml" --startup "sh -c 'echo \$\$ > $work/program; CURVES_SCALE=1 exec $bin/curve-lines'" \
    > "$work/openbox.log" 2>&1 &
  pids="$pids $!"
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vell 2\.1$' | head -1) || true
  if [ -z "$window" ]; then
    echo "gallery: the window of curve-lines did not appear: $(cat "$work/openbox.log")" >&2
    return 1
  fi
  xdotool mousemove --window "$window" 5 4 mousedown 1 mousemove --window "$window" 4 5 mouseup 1
  sleep 0.5
  wait_until_idle "$(cat "$work/program")" curve-lines || return 1
  import -window "$window" -frame "$work/screenshot.png"
  # The view in the window is the figure the headless display drew above,
  # pixel for pixel.
  import -window "$window" "$work/view.png"
  differ=$(compare -metric AE "$work/view.png" "$work/gallery/curve-lines-5-4-4-5.png" null: 2>&1) || true
  if [ "$differ" != "0" ]; then
    echo "gallery: the window of curve-lines does not show the figure the headless display draws ($differ pixels differ)" >&2
    return 1
  fi
  size=$(identify -format '%w %h' "$work/screenshot.png")
  if [ "${size% *}" -le 151 ] || [ "${size#* }" -le 151 ]; then
    echo "gallery: the screenshot is $size pixels: the window has no frame" >&2
    return 1
  fi
  mkdir -p "$(dirname "$1")"
  cp "$work/screenshot.png" "$1"
}

# Puts the picture $1 at $2, unless $2 holds the same pixels already: a
# PNG encoder of another version may write the same picture in other
# bytes, and a gallery that has not changed must leave the tree as it is.
place() {
  if [ -f "$2" ] && [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = "0" ]; then
    return 0
  fi
  mkdir -p "$(dirname "$2")"
  cp "$1" "$2"
}

# Puts the screenshot $1 of the figure $3 at $2, unless $2 is a screenshot
# of the same size that shows the figure at the same place, pixel for pixel:
# what surrounds the view there (the title bar's and the page's text, drawn
# by the fonts installed) differs between two correct machines, and a
# gallery whose figures have not changed must leave the tree as it is on
# any of them.  Remove the committed screenshot to take it again.
place_screenshot() {
  if [ -f "$2" ] && [ "$(identify -format '%w %h' "$1")" = "$(identify -format '%w %h' "$2")" ]; then
    taken=$(compare -metric AE -subimage-search "$1" "$3" null: 2>&1) || true
    committed=$(compare -metric AE -subimage-search "$2" "$3" null: 2>&1) || true
    case $committed in
      "0 @ "*) [ "$committed" != "$taken" ] || return 0 ;;
    esac
  fi
  place "$1" "$2"
}

if ! $check; then
  if ! command -v compare >/dev/null 2>&1; then
    echo "gallery: compare (ImageMagick) is not installed (make gallery installs it)" >&2
    exit 1
  fi
  mkdir -p "$docs/gallery"
  for image in "$docs"/gallery/*.png; do
    [ ! -e "$image" ] || [ -f "$work/gallery/$(basename "$image")" ] || rm -f "$image"
  done
  for image in "$work"/gallery/*.png; do
    place "$image" "$docs/gallery/$(basename "$image")"
  done
  cp "$work/gallery.md" "$docs/gallery.md"
  echo "gallery: wrote $n figures to $docs/gallery/ and their list to $docs/gallery.md"
  pids=""
  trap 'stop_screen; rm -rf "$work"' EXIT
  screenshot "$work/window.png"
  place_screenshot "$work/window.png" "$docs/screenshots/curve-lines.png" "$work/gallery/curve-lines-5-4-4-5.png"
  echo "gallery: took the window of curve-lines: $docs/screenshots/curve-lines.png"
  if [ -n "$site" ]; then
    node "$(dirname "$0")/web-screenshot.mjs" "$site" "$modules" "$docs/gallery/curve-lines-5-4-4-5.png" \
      "$work/page.png"
    place_screenshot "$work/page.png" "$docs/screenshots/curve-lines-page.png" "$work/gallery/curve-lines-5-4-4-5.png"
    echo "gallery: took the page of curve-lines: $docs/screenshots/curve-lines-page.png"
  fi
  exit 0
fi

# --check: the same images, pixel for pixel, and the same list.
status=0
for image in "$work"/gallery/*.png; do
  name=$(basename "$image")
  if [ ! -f "$docs/gallery/$name" ]; then
    echo "gallery: $docs/gallery/$name is missing" >&2
    status=1
    continue
  fi
  differ=$(compare -metric AE "$image" "$docs/gallery/$name" null: 2>&1) || true
  if [ "$differ" != "0" ]; then
    echo "gallery: $docs/gallery/$name is not what the program draws now ($differ pixels differ)" >&2
    status=1
  fi
done
for image in "$docs"/gallery/*.png; do
  [ -e "$image" ] || continue
  if [ ! -f "$work/gallery/$(basename "$image")" ]; then
    echo "gallery: $image is not in the gallery's list" >&2
    status=1
  fi
done
if ! cmp -s "$work/gallery.md" "$docs/gallery.md"; then
  echo "gallery: $docs/gallery.md is not the list the gallery writes" >&2
  status=1
fi
if [ $status -ne 0 ]; then
  echo "gallery: run make gallery and commit docs/gallery/ and docs/gallery.md" >&2
fi
exit $status
