#!/usr/bin/env bash
# Size of the Debian package file and what it takes once installed.
set -euo pipefail
cd "$(dirname "$0")/.."
make --no-print-directory package >/dev/null
version=$(sed -n 's/^project(krov_admin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/package/krov-admin-desktop_${version}_$(dpkg --print-architecture).deb
echo "package file: $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KiB"
echo "installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
