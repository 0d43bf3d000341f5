#!/usr/bin/env bash
# Every test of the project, in order of cost. Each stage fails the run on its own; the time of
# each stage is printed at the end so a slow stage shows as screens are added.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}

timings=()
stage() {
  local name=$1
  shift
  echo "== $name"
  local start=$SECONDS
  "$@"
  timings+=("$(printf '%5ds  %s' $((SECONDS - start)) "$name")")
}
report() {
  echo "== time per stage"
  printf '%s\n' "${timings[@]}"
}
trap report EXIT

stage "C++ unit tests" ctest --test-dir "$BUILD" --output-on-failure -j 2
stage "fuzz targets over their saved inputs" scripts/fuzz.sh replay
stage "client unit tests" npm run --silent test:client
stage "development Admin API HTTP tests" scripts/devapi-tests.sh
stage "Debian package" scripts/package-tests.sh
stage "end-to-end tests in the real app" scripts/e2e.sh
