#!/bin/sh
# Runs every benchmark, seven repetitions each, and prints one table of the
# medians.  Progress goes to stderr, the table to stdout.  A target that is
# missed shows FAIL in the table; the command still succeeds.
#
#   bench/run.sh [BUILD_DIR] [more Google Benchmark flags]
set -eu
build=${1:-build/default}
[ $# -gt 0 ] && shift
driver="$build/bench/curves-bench"
if [ ! -x "$driver" ]; then
  echo "bench: $driver is not built; run 'make bench'" >&2
  exit 1
fi
exec "$driver" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true "$@"
