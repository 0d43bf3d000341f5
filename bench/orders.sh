#!/usr/bin/env bash
# Order lists of the development Admin API over a large store (ORDERS bulk orders, default
# 100 000, with their dispatches, participants, invitations and submissions): requests per
# second and p50/p99 of each list case at 1 and at 20 connections, once with --workers=1 and
# once with one worker per core; users/me on the same server as the reference (k = list p99 /
# users/me p99); a mixed run with one write per 20 reads; then the console's time from opening
# the all-orders route to 50 drawn rows. Figures only, nothing is asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
BIN=${KROV_DEVAPI_BIN:-$PWD/$BUILD/krov-admin-devapi}
DURATION=${DURATION:-5s}
ORDERS=${ORDERS:-100000}
CORES=$(nproc)
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }

work=$(mktemp -d)
pid=
stop_devapi() {
  if [[ -n "$pid" ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
  fi
}
trap 'stop_devapi; rm -rf "$work"' EXIT

# Starts the devapi on the bench store with $1 workers and sets $origin.
start_devapi() {
  : >"$work/out"
  KROV_DEVAPI_BENCH_ORDERS=$ORDERS "$BIN" --listen=127.0.0.1:0 --realtime-listen=127.0.0.1:0 \
    --data-dir="$work/data" --workers="$1" >"$work/out" 2>"$work/log" &
  pid=$!
  for _ in $(seq 1200); do
    grep -q 'listening on' "$work/out" && break
    sleep 0.5
  done
  origin=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$work/out")
  [[ -n "$origin" ]] || { echo "devapi did not start"; cat "$work/log"; exit 1; }
}

# A value of a JSON reply read from stdin: a JavaScript expression over `j`.
json() { node -e "const j = JSON.parse(require('fs').readFileSync(0, 'utf8')); console.log($1);"; }

started=$(date +%s)
start_devapi 1
echo "store with $ORDERS bulk orders ready in $(($(date +%s) - started)) s; cores: $CORES"
echo "load before the run: $(uptime | sed 's/.*load average/load average/')"

login_body='{"email":"admin@krov.local","password":"KrovAdmin2026"}'
token=$(curl -s -H 'content-type: application/json' -d "$login_body" "$origin/admin/login" |
  sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
[[ -n "$token" ]] || { echo "sign-in failed"; exit 1; }
auth="Authorization: Bearer $token"

# Values for the filtered cases, read from the store the cases run on.
first=$(curl -s -H "$auth" "$origin/esports/v1/orders?page=1&pageSize=1")
total=$(json 'j.meta.pagination?.total ?? j.meta.total' <<<"$first")
owner_no=$(json 'j.data[0].owner.ownerNo' <<<"$first")
in_progress=$(curl -s -H "$auth" "$origin/esports/v1/orders?status=IN_PROGRESS&page=1&pageSize=1")
game_id=$(json 'j.data[0].gameId' <<<"$in_progress")
from=$(date -u -d '-30 days' +%Y-%m-%dT%H:%M:%SZ)
to=$(date -u -d '-5 days' +%Y-%m-%dT%H:%M:%SZ)
last_page=$(((total + 19) / 20))
keyword=$(node -e 'console.log(encodeURIComponent("批量订单 12"))')

# Paths: the server's address changes with each start.
orders="/esports/v1/orders"
monitor="/esports/v1/monitor/orders"
cases=(
  "page of 20|$orders?page=1&pageSize=20"
  "page of 50|$orders?page=1&pageSize=50"
  "status IN_PROGRESS, page 40|$orders?status=IN_PROGRESS&page=40&pageSize=20"
  "last page ($last_page)|$orders?page=$last_page&pageSize=20"
  "keyword \"批量订单 12\"|$orders?keyword=$keyword&page=1&pageSize=20"
  "ownerNo $owner_no|$orders?ownerNo=$owner_no&page=1&pageSize=20"
  "status + game + 25 days|$orders?status=IN_PROGRESS&gameId=$game_id&from=$from&to=$to&page=1&pageSize=20"
  "anomaly queue, page 1|$monitor?page=1&pageSize=20"
  "anomaly OVERDUE|$monitor?anomaly=OVERDUE&page=1&pageSize=20"
)

# wrk at $2 connections against $3: prints "requests/s p50 p99 non-2xx" (times in ms).
measure() {
  local script=$1 connections=$2 url=$3 threads=2
  ((connections < threads)) && threads=$connections
  local args=(-t"$threads" -c"$connections" -d"$DURATION" --latency -H "$auth")
  [[ -n "$script" ]] && args+=(-s "$script")
  wrk "${args[@]}" "$url" | awk '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec/ { rps = $2 } / 50%/ { p50 = ms($2) } / 99%/ { p99 = ms($2) } /Non-2xx/ { bad = $NF }
    END { printf "%.0f %.1f %.1f %d\n", rps, p50, p99, bad }'
}

# The mixed run: every 20th request corrects the progress of another order in progress, at the
# version it has now (read again before each mixed run).
collect_writable() {
  node -e '
    const [origin, token, file] = process.argv.slice(1);
    const headers = { Authorization: `Bearer ${token}` };
    (async () => {
      const ids = [];
      for (let page = 1; ids.length < 600; page += 1) {
        const list = await (await fetch(`${origin}/esports/v1/orders?status=IN_PROGRESS&page=${page}&pageSize=100`, { headers })).json();
        if (!list.data.length) break;
        for (const o of list.data) {
          if (ids.length >= 600 || !o.availableActions.includes("CORRECT_PROGRESS")) continue;
          const detail = await (await fetch(`${origin}/esports/v1/orders/${o.documentId}`, { headers })).json();
          ids.push(`${o.documentId} ${detail.data.version}`);
        }
      }
      require("fs").writeFileSync(file, ids.join("\n") + "\n");
    })();' "$origin" "$token" "$work/ids"
}
cat >"$work/mixed.lua" <<'LUA'
local next_thread = 0
function setup(thread)
  thread:set("tid", next_thread)
  next_thread = next_thread + 1
end
function init(args)
  ids = {}
  for line in io.lines(os.getenv("KROV_BENCH_IDS")) do ids[#ids + 1] = line end
  sent, taken = 0, tid + 1
  -- A request's own headers replace wrk's, so the write carries the token itself.
  write_headers = { ["Content-Type"] = "application/json" }
  for name, value in pairs(wrk.headers) do write_headers[name] = value end
end
function request()
  sent = sent + 1
  if sent % 20 == 0 and taken <= #ids then
    local id, version = ids[taken]:match("(%S+) (%d+)")
    taken = taken + 2
    local body = '{"percent":50,"description":"测速进度更正","reason":"测速进度更正","expectedVersion":' .. version .. '}'
    return wrk.format("POST", "/esports/v1/orders/" .. id .. "/progress-corrections",
      write_headers, body)
  end
  return wrk.format("GET", "/esports/v1/orders?page=1&pageSize=20")
end
LUA
export KROV_BENCH_IDS=$work/ids

declare -A rps20
run_all() {
  local workers=$1
  echo "== --workers=$workers"
  for connections in 1 20; do
    read -r ref_rps ref_p50 ref_p99 _ < <(measure "" "$connections" "$origin/admin/users/me")
    printf -- "-- %d connection(s); users/me: %s req/s, p50 %s ms, p99 %s ms\n" \
      "$connections" "$ref_rps" "$ref_p50" "$ref_p99"
    for entry in "${cases[@]}" "mixed, 1 write per 20 reads|$orders"; do
      local name=${entry%%|*} url=${entry#*|} script=
      if [[ $name == mixed* ]]; then
        collect_writable
        script=$work/mixed.lua
      fi
      read -r rps p50 p99 bad < <(measure "$script" "$connections" "$origin$url")
      k=$(awk -v a="$p99" -v b="$ref_p99" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
      printf "%-34s %6s req/s  p50 %6s ms  p99 %6s ms  non-2xx %s  list p99 = %s ms = %s x users/me p99\n" \
        "$name" "$rps" "$p50" "$p99" "$bad" "$p99" "$k"
      [[ $connections == 20 && $name == "page of 20" ]] && rps20[$workers]=$rps
    done
  done
  echo "resident memory: $(awk '/VmRSS/ {print $2 " " $3}' "/proc/$pid/status")"
}

run_all 1
after=$(curl -s -H "$auth" "$origin$orders?page=1&pageSize=1" | json 'j.meta.pagination?.total ?? j.meta.total')
echo "total after the mixed runs: $after (before: $total; corrections change no membership)"
stop_devapi
start_devapi "$CORES"
run_all "$CORES"
echo "page of 20 at 20 connections: --workers=$CORES / --workers=1 = $(awk -v a="${rps20[$CORES]:-0}" -v b="${rps20[1]:-0}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') on $CORES cores"
echo "load after the run: $(uptime | sed 's/.*load average/load average/')"
stop_devapi

if [[ -n "${SKIP_CONSOLE:-}" ]]; then
  echo "-- console timing skipped (SKIP_CONSOLE)"
elif [[ -x "$PWD/$BUILD/krov-admin" ]]; then
  echo "-- console: all-orders route to 50 drawn rows"
  KROV_DEVAPI_BENCH_ORDERS=$ORDERS KROV_BUILD_DIR=$BUILD KROV_BENCH_DATA_DIR=$work/data \
    scripts/e2e.sh npx --no-install tsx bench/orders-table.ts
else
  echo "-- console timing skipped: the desktop host is not built"
fi
