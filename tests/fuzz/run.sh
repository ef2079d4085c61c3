#!/usr/bin/env bash
# Runs every libFuzzer target of BUILD for SECONDS each, all at once, from its seeds and
# its own corpus (kept in BUILD/fuzz-corpus between runs); a finding is left in
# BUILD/fuzz-findings and ends the run with status 1. (The targets change their current
# folder, so every path given to them is absolute.)
#   tests/fuzz/run.sh BUILD SECONDS [TARGET...]
set -uo pipefail
build=$(cd "$1" && pwd) seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=($(cd "$build/tests/fuzz" && ls *_fuzzer))
mkdir -p "$build/fuzz-corpus" "$build/fuzz-findings" "$build/fuzz-logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/fuzz-corpus/$t"
  # Short inputs run fastest; a lesson with its side files needs more room.
  max_len=4096 timeout=20
  [ "$t" = lesson_fuzzer ] && max_len=16384 timeout=60
  "$build/tests/fuzz/$t" "$build/fuzz-corpus/$t" "$build/fuzz-seeds/$t" \
    -max_total_time="$seconds" -max_len=$max_len -timeout=$timeout -rss_limit_mb=1536 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-findings/$t-" >"$build/fuzz-logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=clean; else result="FINDING (see $build/fuzz-logs/$t.log)"; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$t.log" | grep -o '[0-9]*$')
  printf '%-20s %12s executions  %s\n' "$t" "${runs:-?}" "$result"
done
exit $status
