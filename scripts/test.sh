#!/usr/bin/env bash
# Every test of the project, in order of cost. Each stage fails the run on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}

echo "== C++ unit tests"
ctest --test-dir "$BUILD" --output-on-failure -j 2

echo "== client unit tests"
npm run --silent test:client

echo "== development Admin API HTTP tests"
scripts/devapi-tests.sh

echo "== end-to-end tests in the real app"
scripts/e2e.sh
