#!/usr/bin/env bash
# The dispatch dialog with a large provider list: time from opening "派单" on a pending order to
# "目标打手" listing every provider, over PROVIDERS providers (default 5 000).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
PROVIDERS=${PROVIDERS:-5000}
if [[ -x "$PWD/$BUILD/krov-admin" ]]; then
  KROV_DEVAPI_BENCH_PROVIDERS=$PROVIDERS KROV_BUILD_DIR=$BUILD \
    scripts/e2e.sh npx --no-install tsx bench/dispatch-options.ts
else
  echo "-- console timing skipped: the desktop host is not built"
fi
