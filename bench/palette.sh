#!/usr/bin/env bash
# Command palette: Ctrl+K to laid out, and a keystroke to the filtered list laid out, in the real app.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/e2e.sh npx tsx bench/palette.ts
