#!/usr/bin/env bash
# Sealing one Admin API request and opening its reply (console side only; server half excluded).
set -euo pipefail
cd "$(dirname "$0")/.."
exec npx --no-install tsx bench/crypto.ts
