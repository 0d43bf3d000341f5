#!/bin/sh
# The release tool end to end: a new key, both signature forms, and refusals.
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

pub=$("$tool" keygen "$dir/release.key")
[ "${#pub}" -eq 152 ] || fail "public key setting is ${#pub} characters"
[ "$(stat -c %a "$dir/release.key")" = 600 ] || fail "secret key file is not private"
"$tool" keygen "$dir/release.key" >/dev/null 2>&1 && fail "keygen overwrote an existing key"

head -c 300000 /dev/urandom >"$dir/krov-admin"
for form in "" --legacy; do
  sig=$("$tool" sign "$dir/release.key" "$dir/krov-admin" $form)
  [ "$("$tool" verify "$pub" "$dir/krov-admin" "$sig")" = ok ] || fail "own signature $form refused"
done

sig=$("$tool" sign "$dir/release.key" "$dir/krov-admin")
printf x >>"$dir/krov-admin"
"$tool" verify "$pub" "$dir/krov-admin" "$sig" 2>/dev/null && fail "tampered package accepted"

other=$("$tool" keygen "$dir/other.key")
sig=$("$tool" sign "$dir/other.key" "$dir/krov-admin")
"$tool" verify "$pub" "$dir/krov-admin" "$sig" 2>/dev/null && fail "another key accepted"
[ "$("$tool" verify "$other" "$dir/krov-admin" "$sig")" = ok ] || fail "other key's own check"
echo "update sign tool: ok"
