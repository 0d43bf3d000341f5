#!/usr/bin/env bash
# Configuration center: sealed saves against the development Admin API (p50/p99), then the
# console's editor opening a large domain and re-validating a keystroke.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
export KROV_DEVAPI_BIN=${KROV_DEVAPI_BIN:-$PWD/$BUILD/krov-admin-devapi}
echo "-- devapi: configuration saves"
npx --no-install tsx bench/configuration-patch.ts
if [[ -x "$PWD/$BUILD/krov-admin" ]]; then
  echo "-- console: configuration editor"
  KROV_BUILD_DIR=$BUILD scripts/e2e.sh npx --no-install tsx bench/configuration-editor.ts
else
  echo "-- console timing skipped: the desktop host is not built"
fi
