#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for a bounded time, all at once.
#
#   tests/fuzz/run.sh BUILD_DIR SECONDS
#
# Each fuzzer starts from its seed corpus (tests/fuzz/corpus/<target>, and
# for the script the seeds the build writes from the language's table into
# BUILD_DIR/tests/fuzz/seeds/script) and a working corpus in
# BUILD_DIR/corpus/<target> that keeps what earlier runs found.  A fault leaves its input in BUILD_DIR/artifacts and fails the run.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run.sh BUILD_DIR SECONDS}
source_dir=$(cd "$(dirname "$0")" && pwd)
targets=(script resource-block executable)

mkdir -p "$build/artifacts"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  seeds=("$source_dir/corpus/$target")
  [ ! -d "$build/tests/fuzz/seeds/$target" ] || seeds+=("$build/tests/fuzz/seeds/$target")
  "$build/bin/fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "${seeds[@]}" >"$build/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for n in "${!targets[@]}"; do
  target=${targets[$n]}
  if wait "${pids[$n]}"; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  cov=$(grep -o 'cov: [0-9]*' "$build/$target.log" | tail -n 1)
  inputs=$(find "$build/corpus/$target" -type f | wc -l)
  echo "fuzz-$target: $result, ${execs:-?} inputs run in ${seconds} s, ${cov:-cov: ?}, working corpus $inputs"
  if [ "$result" = FAILED ]; then
    tail -n 40 "$build/$target.log"
  fi
done
exit $status
