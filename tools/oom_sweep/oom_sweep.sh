#!/usr/bin/env bash
# Runs a program again and again with the C allocator failing for good from
# call N on, for N from FIRST to LAST in steps of STEP, and tallies how each
# run ended: "played" (exit 0), "out of memory" (exit 1 saying so), another
# exit status with its last line, a signal, or a hang (120 s).
#   tools/oom_sweep/oom_sweep.sh FIRST LAST STEP PROGRAM [ARGS...]
# e.g. oom_sweep.sh 1500 2420 20 build/release/tools/headless/rq7k_headless --quiet --frames 300 SET
# The library is looked for next to this build's tools (RQ7K_FAILING_MALLOC
# names another). RQ7K_FAIL_MALLOC_COUNT=1 PROGRAM... under the same
# LD_PRELOAD prints how many calls a whole run makes.
set -uo pipefail

if [ $# -lt 4 ]; then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
first="$1" last="$2" step="$3"
shift 3
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
library="${RQ7K_FAILING_MALLOC:-$root/build/release/tools/oom_sweep/librq7k_failing_malloc.so}"
if [ ! -f "$library" ]; then
  echo "oom_sweep: no $library (build the release build first)" >&2
  exit 2
fi

declare -A tally
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
for ((n = first; n <= last; n += step)); do
  # The braces keep the shell's own "Aborted" notices out of the report.
  { RQ7K_FAIL_MALLOC_FROM="$n" LD_PRELOAD="$library" timeout 120 "$@" >"$output" 2>&1; } 2>/dev/null
  status=$?
  if [ "$status" -eq 0 ]; then
    outcome="played"
  elif [ "$status" -eq 1 ] && grep -q "out of memory" "$output"; then
    outcome="out of memory"
  elif [ "$status" -eq 124 ]; then
    outcome="hang"
  elif [ "$status" -gt 128 ]; then
    outcome="signal $(kill -l $((status - 128)))"
  else
    outcome="exit $status: $(tail -n 1 "$output")"
  fi
  echo "$n: $outcome"
  tally["$outcome"]=$((${tally["$outcome"]:-0} + 1))
done
echo "--"
for outcome in "${!tally[@]}"; do
  echo "${tally[$outcome]} $outcome"
done | sort -rn
