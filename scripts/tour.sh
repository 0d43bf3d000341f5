#!/usr/bin/env bash
# `make tour`: screenshots of the sign-in window and of every main-window screen, taken in the
# real app against a fresh demo devapi, into build/tour/ (or $KROV_BUILD_DIR/tour/).
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/e2e.sh npx tsx e2e/tour.ts
