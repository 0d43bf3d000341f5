#!/usr/bin/env bash
# Realtime event validation throughput (events per second, single core).
set -euo pipefail
cd "$(dirname "$0")/.."
exec npx tsx bench/realtime-validate.ts
