#!/usr/bin/env bash
# The fuzz targets (fuzz/): `scripts/fuzz.sh replay` runs each target over its seed corpus and
# saved regressions only (the `make test` stage); `scripts/fuzz.sh` fuzzes each target for
# FUZZ_SECONDS (default 60) and prints executions, executions per second and coverage.
# A crash found is saved under fuzz/regressions/<target>/ and replayed by every later run.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_BUILD=${FUZZ_BUILD:-build/fuzz}
mode=${1:-run}

cmake -S fuzz -B "$FUZZ_BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$FUZZ_BUILD" -j "$(nproc)" >/dev/null

# Leaks in a parser would show as a slow death of the host; the fuzzers report them too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

status=0
while read -r target; do
  [ -n "$target" ] || continue
  corpus=fuzz/corpus/$target
  regressions=fuzz/regressions/$target
  mkdir -p "$regressions"
  binary=$FUZZ_BUILD/fuzz_$target
  if [ "$mode" = replay ]; then
    if ! "$binary" -runs=0 "$corpus" "$regressions" >"$FUZZ_BUILD/$target.log" 2>&1; then
      echo "fuzz: $target failed on a saved input"
      tail -40 "$FUZZ_BUILD/$target.log"
      status=1
    fi
    continue
  fi
  # New finds go to a scratch corpus so the committed seed corpus stays small and reviewed.
  scratch=$FUZZ_BUILD/corpus/$target
  mkdir -p "$scratch"
  if "$binary" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
      -artifact_prefix="$regressions/" "$scratch" "$corpus" "$regressions" \
      >"$FUZZ_BUILD/$target.log" 2>&1; then
    result=ok
  else
    result="FOUND (saved in $regressions)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$FUZZ_BUILD/$target.log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$FUZZ_BUILD/$target.log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$FUZZ_BUILD/$target.log" | tail -1 | tr -dc 0-9)
  printf '%-20s %12s executions %8s/s  coverage %6s  %s\n' \
    "$target" "${runs:-?}" "${speed:-?}" "${coverage:-?}" "$result"
done <"$FUZZ_BUILD/targets.txt"
exit "$status"
