#!/usr/bin/env bash
# Size of the Debian package file and what it takes once installed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
make --no-print-directory BUILD="$BUILD" package >/dev/null
version=$(sed -n 's/^project(krov_admin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$BUILD/package/krov-admin-desktop_${version}_$(dpkg --print-architecture).deb
echo "package file: $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KiB"
echo "installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
