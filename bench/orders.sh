#!/usr/bin/env bash
# Order list of the development Admin API with a large store: p50/p99 of a page of 20, a page
# of 50 and a status-filtered page (wrk, 20 connections) over ORDERS bulk orders (default
# 100 000), then the console's time from opening the all-orders route to 50 drawn rows.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=${KROV_DEVAPI_BIN:-$PWD/$BUILD/krov-admin-devapi}
DURATION=${DURATION:-10s}
ORDERS=${ORDERS:-100000}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }

work=$(mktemp -d)
KROV_DEVAPI_BENCH_ORDERS=$ORDERS "$BIN" --listen=127.0.0.1:0 --realtime-listen=127.0.0.1:0 \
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
echo "store with $ORDERS bulk orders ready in $(($(date +%s) - started)) s"

login_body='{"email":"admin@krov.local","password":"KrovAdmin2026"}'
token=$(curl -s -H 'content-type: application/json' -d "$login_body" "$origin/admin/login" |
  sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
[[ -n "$token" ]] || { echo "sign-in failed"; exit 1; }

run() {
  local name=$1 url=$2
  echo "-- $name"
  wrk -t2 -c20 -d"$DURATION" --latency -H "Authorization: Bearer $token" "$url" |
    awk '/Requests\/sec/ {print "requests/s " $2} / 50%/ {print "p50 " $2} / 99%/ {print "p99 " $2} /Non-2xx/ {print "non-2xx " $NF}'
}

run "order list, page 1 of 20" "$origin/esports/v1/orders?page=1&pageSize=20"
run "order list, page 1 of 50" "$origin/esports/v1/orders?page=1&pageSize=50"
run "order list, status IN_PROGRESS, page 40" "$origin/esports/v1/orders?status=IN_PROGRESS&page=40&pageSize=20"
run "anomaly queue" "$origin/esports/v1/monitor/orders?page=1&pageSize=20"
echo "resident memory after the run: $(awk '/VmRSS/ {print $2 " " $3}' "/proc/$pid/status")"

kill "$pid" 2>/dev/null || true
if [[ -x "$PWD/$BUILD/krov-admin" ]]; then
  echo "-- console: all-orders route to 50 drawn rows"
  KROV_DEVAPI_BENCH_ORDERS=$ORDERS KROV_BUILD_DIR=$BUILD \
    scripts/e2e.sh npx --no-install tsx bench/orders-table.ts
else
  echo "-- console timing skipped: the desktop host is not built"
fi
