#!/bin/sh
# Runs a test binary inside its own D-Bus session with an unlocked gnome-keyring, so the
# Secret Service used by the test is private to this run.
set -eu
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  echo "dbus-run-session or gnome-keyring-daemon is not installed; skipping" >&2
  exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# gnome-keyring keeps its keyrings under the data home; a fresh one per run.
export XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" HOME="$home"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
status=0
dbus-run-session -- sh -c 'printf %s keyring-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$0" "$@"' "$@" || status=$?
exit "$status"
