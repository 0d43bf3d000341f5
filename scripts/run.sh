#!/usr/bin/env bash
# `make run`: the console, together with the development Admin API when it is built.
# Without a display it starts its own Xvfb and openbox. Runs until interrupted or until the
# console exits.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}

# Without a display there is no desktop session either, so no usable keyring: run in a
# private session bus (with its own keyring, below). It ends with this script.
if [ -z "${DISPLAY:-}" ] && [ -z "${KROV_RUN_PRIVATE_SESSION:-}" ]; then
  KROV_RUN_PRIVATE_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
# A session bus of its own when there is none; it ends with this script.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi

if [ ! -x "$BUILD/krov-admin" ]; then
  echo "run: $BUILD/krov-admin is missing; run \`make build\` first" >&2
  exit 1
fi

pids=()
keyring_dir=""
cleanup() {
  trap - EXIT INT TERM
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$keyring_dir" ]; then
    # The keyring daemon detaches; it is found by the private bus it serves.
    for pid in $(pgrep -u "$(id -u)" -x gnome-keyring-d || true); do
      if { tr "\0" "\n" <"/proc/$pid/environ"; } 2>/dev/null |
        grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"; then
        kill "$pid" 2>/dev/null || true
      fi
    done
    rm -rf "$keyring_dir"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
  display=99
  while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
  done
  Xvfb ":${display}" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display}" ] && break
    sleep 0.1
  done
  export DISPLAY=":${display}"
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  echo "run: no DISPLAY was set: started Xvfb on ${DISPLAY} with openbox (watch it with e.g. \`x11vnc -display ${DISPLAY}\`)"
fi

if [ -n "${KROV_RUN_PRIVATE_SESSION:-}" ]; then
  # A throw-away keyring for this run, unlocked with a random password that only travels
  # through the pipe, so that "记住密码" can store its secret.
  keyring_dir=$(mktemp -d /tmp/krov-run-keyring.XXXXXX)
  if head -c 24 /dev/urandom | base64 |
    XDG_DATA_HOME="$keyring_dir" gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
    echo "run: started a private session bus with a throw-away keyring for this run"
  else
    echo "run: the keyring did not start: saved passwords will not be remembered" >&2
  fi
fi

host_args=()
if [ -x "$BUILD/krov-admin-devapi" ]; then
  devapi_dir="${XDG_DATA_HOME:-$HOME/.local/share}/krov-admin-devapi"
  "$BUILD/krov-admin-devapi" --data-dir="$devapi_dir" --seed=demo &
  devapi=$!
  pids+=("$devapi")
  for _ in $(seq 150); do
    curl -fs -o /dev/null http://127.0.0.1:10337/_health && break
    kill -0 "$devapi" 2>/dev/null || { echo "run: the development Admin API did not start" >&2; break; }
    sleep 0.2
  done
  for cert in "$devapi_dir/realtime-cert.pem" "$devapi_dir/tls/realtime-cert.pem"; do
    if [ -f "$cert" ]; then
      host_args+=("--dev-trust-cert=$cert")
      break
    fi
  done
else
  echo "run: $BUILD/krov-admin-devapi is not built: the console will not reach a service"
fi

"$BUILD/krov-admin" "${host_args[@]}" &
console=$!
pids+=("$console")
echo "run: KROV Admin is running; press Ctrl-C to stop"
wait "$console" || true
