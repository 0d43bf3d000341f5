#!/usr/bin/env bash
# HTTP-level tests of the development Admin API: each test file starts its own server.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
export KROV_DEVAPI_BIN=${KROV_DEVAPI_BIN:-$PWD/$BUILD/krov-admin-devapi}
if [[ ! -x "$KROV_DEVAPI_BIN" ]]; then
  echo "devapi-tests: $KROV_DEVAPI_BIN is missing; build it first" >&2
  exit 1
fi
npx vitest run --config devapi/tests/http/vitest.config.ts "$@"
