#!/usr/bin/env bash
# Roles: opening "角色权限" to the full tree laid out, and a keystroke in "筛选权限" re-rendered.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/e2e.sh npx tsx bench/roles.ts
