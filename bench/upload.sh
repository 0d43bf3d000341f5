#!/usr/bin/env bash
# Relay of a 100 MiB attachment: time and peak memory of the host's relay, beside curl sending
# the same file to the same endpoint. Target: KROV_BENCH_UPLOAD_URL (with
# KROV_BENCH_UPLOAD_AUTHORIZATION="Bearer …"); else a fresh devapi signed in as the demo
# administrator; else (no devapi built) a local discarding server.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
bench_bin=$BUILD/src/upload_relay/krov_upload_relay_bench
if [ ! -x "$bench_bin" ]; then
  echo "upload: $bench_bin is not built (cmake --build $BUILD --target krov_upload_relay_bench)" >&2
  exit 1
fi

work=$(mktemp -d)
sink_pid=
devapi_pid=
cleanup() {
  for pid in $sink_pid $devapi_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

file=$work/attachment.mp4
head -c 104857600 /dev/urandom >"$file"
devapi_bin=$BUILD/krov-admin-devapi

if [ -n "${KROV_BENCH_UPLOAD_URL:-}" ]; then
  url=$KROV_BENCH_UPLOAD_URL
  auth=${KROV_BENCH_UPLOAD_AUTHORIZATION:-}
  echo "target: $url"
elif [ -x "$devapi_bin" ]; then
  "$devapi_bin" --listen=127.0.0.1:0 --realtime-listen=127.0.0.1:0 --data-dir="$work/devapi" \
    >"$work/devapi.log" 2>&1 &
  devapi_pid=$!
  for _ in $(seq 200); do grep -q 'listening on' "$work/devapi.log" && break; sleep 0.05; done
  origin=$(grep -o 'listening on http://[0-9.:]*' "$work/devapi.log" | head -n 1 | sed 's/listening on //')
  token=$(curl -sS -H 'Content-Type: application/json' \
    -d "{\"email\":\"admin@krov.local\",\"password\":\"${KROV_DEVAPI_SEED_PASSWORD:-KrovAdmin2026}\",\"deviceId\":\"bench\"}" \
    "$origin/admin/login" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
  [ -n "$token" ] || { echo "upload: could not sign in to the devapi" >&2; exit 1; }
  url="$origin/admin/communication-center/v1/attachments"
  auth="Bearer $token"
  echo "target: devapi ($url)"
else
  "$bench_bin" sink >"$work/port" &
  sink_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
  url="http://127.0.0.1:$(cat "$work/port")/admin/communication-center/v1/attachments"
  auth=
  echo "target: local discarding server ($url)"
fi

echo "file: 104857600 bytes"
relay_args=(relay "$file" "$url?filename=attachment.mp4&mime=video/mp4")
[ -n "$auth" ] && relay_args+=("$auth")
/usr/bin/time -f "relay process (reading the file included): %e s wall, peak resident %M KiB" "$bench_bin" "${relay_args[@]}" 2>&1

curl_args=(-sS -o /dev/null -w "curl: HTTP %{http_code}, %{size_upload} bytes sent in %{time_total} s\n"
  -H "Accept: application/json" -F "file=@$file;type=video/mp4" "$url")
[ -n "$auth" ] && curl_args+=(-H "Authorization: $auth")
/usr/bin/time -f "curl process: %e s wall, peak resident %M KiB" curl "${curl_args[@]}" 2>&1
