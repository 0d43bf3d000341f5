#!/usr/bin/env bash
# The product catalog with 50 games and a 1 000-node attribute tree: devapi list and tree-save
# latency, the package editor's attribute picker and a workbench search keystroke in the app.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if [[ -x "$PWD/$BUILD/krov-admin" ]]; then
  KROV_BUILD_DIR=$BUILD scripts/e2e.sh npx --no-install tsx bench/catalog.ts
else
  echo "-- catalog bench skipped: the desktop host is not built"
fi
