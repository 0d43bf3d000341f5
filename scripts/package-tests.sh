#!/usr/bin/env bash
# The Debian package, built and checked as a file; e2e/package.test.ts then starts it unpacked
# into a temporary root. Nothing is installed on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
make --no-print-directory BUILD="$BUILD" package >/dev/null
version=$(sed -n 's/^project(krov_admin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$BUILD/package/krov-admin-desktop_${version}_$(dpkg --print-architecture).deb
packaging/tests/check_package.sh "$deb"
