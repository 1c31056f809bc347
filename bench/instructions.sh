#!/bin/sh
# Instructions per dot of a curve-dots figure, counted by callgrind on the
# program as it ships (docs/performance.md, "Where a step's time goes"):
# each function's lines of `callgrind_annotate --threshold=100` summed and
# divided by the figure's 10,552,838 steps, with the targets for the hook
# (115) and for the message's loop, post and dispatch together (30).  A
# missed target says FAIL; the command still succeeds.  Takes about a
# minute.
#
#   bench/instructions.sh [BUILD_DIR]
set -eu
build=${1:-build/default}
program="$build/bin/curve-dots"
for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "instructions: $tool is not installed (valgrind)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "instructions: $program is not built" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'press 30 40\nwait idle 600\nclose\n' > "$scratch/s"
CURVES_DISPLAY=headless CURVES_SCRIPT="$scratch/s" \
  valgrind --tool=callgrind --callgrind-out-file="$scratch/o" "$program" 2> "$scratch/log" ||
  { cat "$scratch/log" >&2; exit 1; }
callgrind_annotate --threshold=100 "$scratch/o" > "$scratch/annotated"
awk -v steps=10552838 '
  # Judged on the count as shown, to a tenth: the hook also runs a few
  # times outside the figure'"'"'s steps (the press, the message at the limit),
  # which adds millionths of an instruction a step.
  function verdict(value, target) {
    return sprintf("  target <= %d: %s", target, sprintf("%.1f", value) + 0 <= target ? "PASS" : "FAIL")
  }
  # A line of the listing: "1,234 ( 5.6%)  file:function [object]".
  match($0, /^ *[0-9,]+ \( *[0-9.]+%\)  /) {
    count = $1; gsub(",", "", count)
    name = substr($0, RLENGTH + 1)
    sub(/ \[[^]]*\]$/, "", name)
    sub(/^[^:]*:/, "", name)
    if (name == "PROGRAM TOTALS") total = count
    else sum[name] += count
  }
  END {
    names[1] = "SWin::MessageReceived(BMessage*)"; labels[1] = "hook"
    names[2] = "__sin_fma"; labels[2] = "sine"
    names[3] = "__cos_fma"; labels[3] = "cosine"
    names[4] = "BLooper::Loop()"; labels[4] = "loop"
    names[5] = "BLooper::PostMessage(unsigned int)"; labels[5] = "post"
    names[6] = "BWindow::DispatchMessage(BMessage*, BHandler*)"; labels[6] = "dispatch"
    for (n = 1; n <= 6; ++n) {
      per[n] = sum[names[n]] / steps
      shown += sum[names[n]]
    }
    message = per[4] + per[5] + per[6]
    for (n = 1; n <= 6; ++n)
      printf "%-9s %7.1f%s\n", labels[n], per[n], n == 1 ? verdict(per[1], 115) : ""
    printf "%-9s %7.1f%s\n", "message", message, verdict(message, 30)
    printf "%-9s %7.1f\n", "rest", (total - shown) / steps
    printf "%-9s %7.1f\n", "total", total / steps
  }' "$scratch/annotated"
