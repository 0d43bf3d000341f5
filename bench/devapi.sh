#!/usr/bin/env bash
# Development Admin API under load: requests per second and p50/p99 latency of sign-in,
# users/me and a dictionary read (wrk, 50 connections), then the server's resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=${KROV_DEVAPI_BIN:-$PWD/$BUILD/krov-admin-devapi}
DURATION=${DURATION:-10s}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }

work=$(mktemp -d)
"$BIN" --listen=127.0.0.1:0 --realtime-listen=127.0.0.1:0 --data-dir="$work/data" \
  >"$work/out" 2>"$work/log" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q 'listening on' "$work/out" && break
  sleep 0.1
done
origin=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$work/out")
[[ -n "$origin" ]] || { echo "devapi did not start"; cat "$work/log"; exit 1; }

login_body='{"email":"auditor@krov.local","password":"KrovAdmin2026"}'
token=$(curl -s -H 'content-type: application/json' -d "$login_body" "$origin/admin/login" |
  sed -n 's/.*"token":"\([^"]*\)".*/\1/p')

cat >"$work/login.lua" <<LUA
wrk.method = "POST"
wrk.body = '$login_body'
wrk.headers["Content-Type"] = "application/json"
LUA

run() {
  local name=$1 url=$2; shift 2
  echo "-- $name"
  wrk -t2 -c50 -d"$DURATION" --latency "$@" "$url" |
    awk '/Requests\/sec/ {print "requests/s " $2} / 50%/ {print "p50 " $2} / 99%/ {print "p99 " $2} /Non-2xx/ {print "non-2xx " $NF}'
}

run "users/me" "$origin/admin/users/me" -H "Authorization: Bearer $token"
run "dictionary read" "$origin/admin/business-semantics/v1/dictionaries?codes=ORDER_STATUS,ACCOUNT_STATUS,SETTLEMENT_STATUS" \
  -H "Authorization: Bearer $token"
# Sign-in last: password hashing keeps the server busy for a while after the run.
run "login" "$origin/admin/login" -s "$work/login.lua"
echo "resident memory after the run: $(awk '/VmRSS/ {print $2 " " $3}' "/proc/$pid/status")"
