#!/usr/bin/env bash
# Command palette: Ctrl+K to drawn, and a keystroke to the filtered list drawn, in the real app.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/e2e.sh npx tsx bench/palette.ts
