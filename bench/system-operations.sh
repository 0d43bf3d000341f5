#!/usr/bin/env bash
# System operations against the development Admin API: the audit log list over 100 000 records
# (p50/p99 per filter) and an export of 50 000 rows.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
export KROV_DEVAPI_BIN=${KROV_DEVAPI_BIN:-$PWD/$BUILD/krov-admin-devapi}
echo "-- devapi: audit log list and export"
npx --no-install tsx bench/audit-log.ts
