#!/bin/sh
# `make run`: opens curve-sweep on the screen, or, on a machine without one,
# draws a demo figure of each program on the headless display.
set -eu
bin=$1
demo=$(dirname "$bin")/demo

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "curves: opening curve-sweep (window \"Vell\"); press in the window to draw, close it to quit."
  echo "curves: curve-dots and curve-lines are beside it in $bin."
  exec "$bin/curve-sweep"
fi

mkdir -p "$demo"
draw() {
  program=$1
  shift
  printf '%s\n' "$@" "snapshot $demo/$program.png" close |
    CURVES_DISPLAY=headless "$bin/$program"
}
draw curve-sweep "press 37 80" "wait idle"
draw curve-dots "press 30 40" "wait idle 600"
draw curve-lines "press 30 40" "release 75 75" "wait idle 600"
echo "curves: no screen here (DISPLAY and WAYLAND_DISPLAY are unset), so the programs drew one figure each"
echo "curves: on the headless display: $demo/curve-sweep.png, curve-dots.png, curve-lines.png."
echo "curves: on a desktop, make run opens the window; headless runs take a script: see README.md."
