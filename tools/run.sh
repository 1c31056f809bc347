#!/bin/sh
# `make run`: opens a program's window on the screen, or, where there is no
# screen to open it on, draws a demo figure on the headless display.
#
#   tools/run.sh BIN [PROGRAM]
#
# BIN holds the programs, and BIN/../programs.sh, which the build writes
# from cmake/Programs.cmake, their names, titles and demo figures.  PROGRAM
# is the one to open (the first of them when left out).  The demo draws
# PROGRAM's figure, or one figure of each program when PROGRAM is left out,
# into BIN/../demo/.
#
# The demo runs when CURVES_DISPLAY is headless, when neither DISPLAY nor
# WAYLAND_DISPLAY is set, and when the program cannot open the display they
# name (a DISPLAY left over from a session that ended): in each case one
# line says why.  What to do in the window is said once the window is on the
# screen (the program says so on CURVES_SHOWN_FD); until then the program's
# standard error is held back, so that a display it cannot open is told in
# that one line, and from then on it goes to the terminal as it comes (what
# the window is drawing, the pace keys' lines).
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: tools/run.sh BIN [PROGRAM]" >&2
  exit 2
fi
bin=$1
program=${2:-}
facts=$(dirname "$bin")/programs.sh
if [ ! -f "$facts" ]; then
  echo "curves: $facts is missing: configure the build first" >&2
  exit 2
fi
. "$facts"
demo=$(dirname "$bin")/demo

# The words after $1 as a sentence lists them, with $1 before the last:
# "a, b or c".  The names of programs.sh are words, without blanks.
sentence() {
  last=$1
  shift
  said=$1
  shift
  while [ $# -gt 1 ]; do
    said="$said, $1"
    shift
  done
  [ $# -eq 0 ] || said="$said $last $1"
  echo "$said"
}

first=${programs%% *}
known=false
for p in $programs; do
  [ "$p" != "$program" ] || known=true
done
if [ -n "$program" ] && ! $known; then
  echo "curves: PROGRAM must be $(sentence or $programs), not \"$program\"" >&2
  exit 2
fi

draw() {
  { demo "$1"; printf '%s\n' "snapshot $demo/$1.png" close; } | CURVES_DISPLAY=headless "$bin/$1"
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
    pictures=""
    for p in $programs; do
      draw "$p"
      pictures="${pictures:+$pictures, }$p.png"
    done
    echo "curves: the figures are in $demo/: $pictures."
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
    exec "$bin/${program:-$first}"
    ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless_demo "no screen here (DISPLAY and WAYLAND_DISPLAY are unset)"
  exit 0
fi

open=${program:-$first}
hint=""
if [ -z "$program" ]; then
  others=""
  for p in $programs; do
    [ "$p" = "$first" ] || others="$others PROGRAM=$p"
  done
  [ -z "$others" ] || hint="; make run $(sentence or $others) opens the others"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/curves-run.XXXXXX")
err=$work/err
mkfifo "$work/shown"
pid=""
trap 'cat "$err" >&2; rm -rf "$work"' EXIT
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; exit 130' INT TERM
CURVES_SHOWN_FD=3 "$bin/$open" 2> "$err" 3> "$work/shown" &
pid=$!
# One line once the window is on the screen, or nothing when the program
# ends before.
shown=$(head -n 1 < "$work/shown")
status=0
if [ -n "$shown" ]; then
  echo "curves: $open's window \"$(title "$open")\" is open: press in it to draw, close it to quit$hint."
  tail -n +1 -f --pid="$pid" "$err" >&2 &
  follow=$!
  wait "$pid" || status=$?
  pid=""
  wait "$follow" || true
  : > "$err"
  exit $status
fi
wait "$pid" || status=$?
pid=""
if [ $status -eq 1 ] && grep -q "cannot open the display" "$err"; then
  reason=$(sed -n 's/^curves: cannot open the display: //; s/ (set CURVES_DISPLAY=headless.*)$//p' "$err" | head -1)
  : > "$err"
  headless_demo "$open cannot open the display: $reason"
  exit 0
fi
exit $status
