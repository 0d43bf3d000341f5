#!/usr/bin/env bash
# Payment center of the development Admin API: p50/p99 of ledger pages over LEDGER entries
# (default 500 000) read by wallet and by business number (wrk, 20 connections), then the p50
# of creating a fund transfer, whose payment password is checked under the server lock.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=${KROV_DEVAPI_BIN:-$PWD/$BUILD/krov-admin-devapi}
DURATION=${DURATION:-10s}
LEDGER=${LEDGER:-500000}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }

work=$(mktemp -d)
KROV_DEVAPI_BENCH_LEDGER=$LEDGER "$BIN" --listen=127.0.0.1:0 --realtime-listen=127.0.0.1:0 \
  --data-dir="$work/data" >"$work/out" 2>"$work/log" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
started=$(date +%s)
for _ in $(seq 1200); do
  grep -q 'listening on' "$work/out" && break
  sleep 0.5
done
origin=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$work/out")
[[ -n "$origin" ]] || { echo "devapi did not start"; cat "$work/log"; exit 1; }
echo "store with $LEDGER bench ledger entries ready in $(($(date +%s) - started)) s"

login_body='{"email":"admin@krov.local","password":"KrovAdmin2026"}'
token=$(curl -s -H 'content-type: application/json' -d "$login_body" "$origin/admin/login" |
  sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
[[ -n "$token" ]] || { echo "sign-in failed"; exit 1; }
account=$(curl -s -H "Authorization: Bearer $token" \
  "$origin/admin/payment-center/v1/ledger?page=1&pageSize=1" |
  sed -n 's/.*"accountId":"\([^"]*\)".*/\1/p')

run() {
  local name=$1 url=$2
  echo "-- $name"
  wrk -t2 -c20 -d"$DURATION" --latency -H "Authorization: Bearer $token" "$url" |
    awk '/Requests\/sec/ {print "requests/s " $2} / 50%/ {print "p50 " $2} / 99%/ {print "p99 " $2} /Non-2xx/ {print "non-2xx " $NF}'
}

run "ledger, newest page of 20" "$origin/admin/payment-center/v1/ledger?page=1&pageSize=20"
if [[ -n "$account" ]]; then
  run "ledger of one wallet, page 50" "$origin/admin/payment-center/v1/ledger?accountId=$account&page=50&pageSize=20"
fi
run "ledger by business number" "$origin/admin/payment-center/v1/ledger?businessNo=KB0000012345&page=1&pageSize=20"
kill "$pid" 2>/dev/null || true

echo "-- fund transfer creation"
KROV_DEVAPI_BIN=$BIN npx --no-install tsx bench/payments-transfer.ts
