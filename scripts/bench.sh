#!/usr/bin/env bash
# Benchmarks print figures; nothing here passes or fails on a number.
set -euo pipefail
cd "$(dirname "$0")/.."
for b in bench/*.sh; do
  echo "== $(basename "$b" .sh)"
  bash "$b" || echo "benchmark $(basename "$b") failed"
done
