#!/bin/sh
# `make run`: opens a program's window on the screen, or, where there is no
# screen to open it on, draws a demo figure on the headless display.
#
#   tools/run.sh BIN [PROGRAM]
#
# BIN holds curve-sweep, curve-dots and curve-lines.  PROGRAM is the one to
# open (curve-sweep when left out).  The demo draws PROGRAM's figure, or one
# figure of each program when PROGRAM is left out, into BIN/../demo/.
#
# The demo runs when CURVES_DISPLAY is headless, when neither DISPLAY nor
# WAYLAND_DISPLAY is set, and when the program cannot open the display they
# name (a DISPLAY left over from a session that ended): in each case one
# line says why.  The program's standard error is held back until it ends,
# so that a display it cannot open is told in that one line.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: tools/run.sh BIN [PROGRAM]" >&2
  exit 2
fi
bin=$1
program=${2:-}
case $program in
  "" | curve-sweep | curve-dots | curve-lines) ;;
  *)
    echo "curves: PROGRAM must be curve-sweep, curve-dots or curve-lines, not \"$program\"" >&2
    exit 2
    ;;
esac
demo=$(dirname "$bin")/demo

. "$(dirname "$0")/titles.sh"

draw() {
  case $1 in
    curve-sweep) set -- "$1" "press 37 80" "wait idle" ;;
    curve-dots) set -- "$1" "press 30 40" "wait idle 600" ;;
    curve-lines) set -- "$1" "press 30 40" "release 75 75" "wait idle 600" ;;
  esac
  p=$1
  shift
  printf '%s\n' "$@" "snapshot $demo/$p.png" close | CURVES_DISPLAY=headless "$bin/$p"
}

# $1: why there is no window.
headless_demo() {
  mkdir -p "$demo"
  if [ -n "$program" ]; then
    echo "curves: $1; $program draws one figure on the headless display instead."
    draw "$program"
    echo "curves: the figure is in $demo/$program.png."
  else
    echo "curves: $1; each program draws one figure on the headless display instead."
    for p in curve-sweep curve-dots curve-lines; do
      draw "$p"
    done
    echo "curves: the figures are in $demo/: curve-sweep.png, curve-dots.png, curve-lines.png."
  fi
  echo "curves: headless runs take a script of presses and snapshots; see README.md."
}

case ${CURVES_DISPLAY:-} in
  headless)
    headless_demo "CURVES_DISPLAY is headless"
    exit 0
    ;;
  "" | sdl) ;;
  *)
    # The program names the values it takes.
    exec "$bin/${program:-curve-sweep}"
    ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless_demo "no screen here (DISPLAY and WAYLAND_DISPLAY are unset)"
  exit 0
fi

open=${program:-curve-sweep}
hint=""
[ -n "$program" ] || hint="; make run PROGRAM=curve-dots or PROGRAM=curve-lines opens the others"
echo "curves: starting $open (window \"$(title "$open")\"): press in the window to draw, close it to quit$hint."
err=$(mktemp "${TMPDIR:-/tmp}/curves-run.XXXXXX")
trap 'cat "$err" >&2; rm -f "$err"' EXIT
trap 'exit 130' INT TERM
status=0
"$bin/$open" 2> "$err" || status=$?
if [ $status -eq 1 ] && grep -q "cannot open the display" "$err"; then
  reason=$(sed -n 's/^curves: cannot open the display: //; s/ (set CURVES_DISPLAY=headless.*)$//p' "$err" | head -1)
  : > "$err"
  headless_demo "$open cannot open the display: $reason"
  exit 0
fi
exit $status
