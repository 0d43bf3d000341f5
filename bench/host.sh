#!/usr/bin/env bash
# Desktop host figures in the real app under Xvfb: start-up to the sign-in window's first
# render, resident memory at idle, a bridge round trip, serving every stored asset once.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/e2e.sh npx tsx bench/host.ts
