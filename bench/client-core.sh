#!/usr/bin/env bash
# Dictionary lookup cost and amount / time-label formatting throughput of the console client.
set -euo pipefail
cd "$(dirname "$0")/.."
TZ=Asia/Shanghai exec npx --no-install tsx bench/client-core.ts
