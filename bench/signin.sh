#!/usr/bin/env bash
# Sign-in to home time and the app's resident memory, in the real app under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/e2e.sh npx tsx bench/signin.ts
