#!/usr/bin/env bash
# The communication center's message merge (median milliseconds, single core).
set -euo pipefail
cd "$(dirname "$0")/.."
exec npx tsx bench/conversation-merge.ts
