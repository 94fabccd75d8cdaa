#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan (build/fuzz)
# and runs each for a given time, a few at once:
#   fuzz/run_all.sh SECONDS [AT_ONCE] [TARGET...]
# New inputs gather in build/fuzz/work/NAME (kept between runs; the seeds in
# fuzz/corpus/NAME are only read), findings in build/fuzz/findings/, logs in
# build/fuzz/logs/. Prints executions and coverage per target; exits 1 when
# any target found something.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:?usage: fuzz/run_all.sh SECONDS [AT_ONCE] [TARGET...]}"
at_once="${2:-4}"
shift $(( $# < 2 ? $# : 2 ))
build="$root/build/fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRQ_FUZZ=ON -DRQ_BUILD_TESTS=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^rq_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$root/fuzz/CMakeLists.txt")
fi
cmake --build "$build" -j "$at_once" --target "${targets[@]/#/fuzz_}"
mkdir -p "$build/logs" "$build/findings"

run_one() {  # run_one NAME
  local name="$1" build="$build" root="$root" seconds="$seconds"
  mkdir -p "$build/work/$name"
  # libFuzzer cuts every input at 1 MB unless told a larger limit, and a whole
  # board state is larger: such targets get twice their largest seed.
  local largest max_len=()
  largest="$(find "$root/fuzz/corpus/$name" -type f -printf '%s\n' | sort -n | tail -1)"
  if [ "${largest:-0}" -gt 1048576 ]; then
    max_len=(-max_len=$((2 * largest)))
  fi
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 "${max_len[@]}" \
    -artifact_prefix="$build/findings/$name-" "$build/work/$name" "$root/fuzz/corpus/$name" \
    >"$build/logs/$name.log" 2>&1
}
export -f run_one
export build root seconds
printf '%s\n' "${targets[@]}" | xargs -P "$at_once" -I{} bash -c 'run_one {} || true'

status=0
printf '%-16s %12s %8s %8s  %s\n' target executions cov ft result
for name in "${targets[@]}"; do
  log="$build/logs/$name.log"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  result=clean
  # Slow units (over 10 s) are noted, not counted: crashes, leaks, time-outs
  # and running out of memory are.
  if ls "$build/findings/$name-"{crash,leak,timeout,oom}-* >/dev/null 2>&1 ||
     ! grep -q '^stat::number_of_executed_units' "$log"; then
    result="FINDING (see $log)"
    status=1
  elif ls "$build/findings/$name-slow-unit-"* >/dev/null 2>&1; then
    result="clean, slow units in $build/findings"
  fi
  printf '%-16s %12s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
