#!/usr/bin/env bash
# End-to-end tests in the real desktop host: a private Xvfb display with openbox, a private
# session bus and an unlocked throw-away keyring. Works as root in a plain CI shell.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d /tmp/krov-e2e.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb takes the first free display itself and tells which: picking one here and starting it
# after races with another run starting at the same moment (both end up on one display and
# share its clipboard and windows).
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
display=
for _ in $(seq 100); do
  display=$(tr -dc 0-9 <"$work/display")
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "e2e: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":${display}"

# openbox so that minimise, maximise and focus behave as on a desktop.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

# Private runtime and data folders: nothing of the user's session is touched.
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_DATA_HOME="$work/data"
export XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

keyring_password=$(head -c 24 /dev/urandom | base64)
export KEYRING_PASSWORD="$keyring_password"
status=0
# With arguments, runs that command in the same setting instead (scripts/tour.sh).
dbus-run-session -- bash -c '
  printf %s "$KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  unset KEYRING_PASSWORD
  status=0
  if [ "$#" -gt 0 ]; then "$@" || status=$?; else npm run --silent test:e2e || status=$?; fi
  # The keyring daemon of this bus, and only it, goes with the bus.
  for pid in $(pgrep -u "$(id -u)" -x gnome-keyring-d); do
    if { tr "\0" "\n" <"/proc/$pid/environ"; } 2>/dev/null |
      grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  exit "$status"
' bash "$@" || status=$?
exit "$status"
