#!/usr/bin/env bash
# Checks a built Debian package without installing it: exactly the expected files with their
# modes, a desktop entry and AppStream metadata that validate, dependencies found by
# dpkg-shlibdeps, and metadata that names the package's version.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=${1:?usage: check_package.sh <package.deb>}

work=$(mktemp -d /tmp/krov-package-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package check: $*" >&2
  exit 1
}

# Mode, owner and path of every entry; sizes and dates change with each build.
dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort >"$work/contents"
diff -u "$here/expected-contents.txt" "$work/contents" ||
  fail "the package does not hold exactly the expected files"

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/com.krov.admin.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/com.krov.admin.metainfo.xml"

for size in 16 24 32 48 64 128 256 512; do
  png="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/com.krov.admin.png"
  file -b "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a $size px PNG"
done

version=$(dpkg-deb -f "$deb" Version)
grep -q "<release version=\"$version\"" "$work/root/usr/share/metainfo/com.krov.admin.metainfo.xml" ||
  fail "the metadata's releases do not name version $version"

# Derived from the program's libraries, so these are there without being listed by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libcurl4 libsodium23 libbrotli1; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

file -b "$work/root/usr/bin/krov-admin" | grep -q ', stripped' || fail "the program is not stripped"
echo "package check: $(basename "$deb") passed"
