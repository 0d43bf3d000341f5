#!/usr/bin/env bash
# Relay of a 100 MiB attachment: time and peak memory of the host's relay, beside curl sending
# the same file to the same endpoint. Target: KROV_BENCH_UPLOAD_URL (the devapi attachment
# endpoint, with KROV_BENCH_UPLOAD_AUTHORIZATION="Bearer …"), else a local discarding server.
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
cleanup() {
  if [ -n "$sink_pid" ]; then kill "$sink_pid" 2>/dev/null || true; wait "$sink_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

file=$work/attachment.bin
head -c 104857600 /dev/urandom >"$file"

if [ -n "${KROV_BENCH_UPLOAD_URL:-}" ]; then
  url=$KROV_BENCH_UPLOAD_URL
  auth=${KROV_BENCH_UPLOAD_AUTHORIZATION:-}
  echo "target: $url"
else
  "$bench_bin" sink >"$work/port" &
  sink_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
  url="http://127.0.0.1:$(cat "$work/port")/admin/communication-center/v1/attachments"
  auth=
  echo "target: local discarding server ($url)"
fi

echo "file: 104857600 bytes"
relay_args=(relay "$file" "$url?filename=attachment.bin&mime=application/octet-stream")
[ -n "$auth" ] && relay_args+=("$auth")
/usr/bin/time -f "relay process (reading the file included): %e s wall, peak resident %M KiB" "$bench_bin" "${relay_args[@]}" 2>&1

curl_args=(-sS -o /dev/null -w "curl: HTTP %{http_code}, %{size_upload} bytes sent in %{time_total} s\n"
  -H "Accept: application/json" -F "file=@$file;type=application/octet-stream" "$url")
[ -n "$auth" ] && curl_args+=(-H "Authorization: $auth")
/usr/bin/time -f "curl process: %e s wall, peak resident %M KiB" curl "${curl_args[@]}" 2>&1
