#!/usr/bin/env bash
# Signs a copy of ServicePack.exe the way the build does (cmake/sign-executable.sh), with
# a throwaway self-signed certificate, and leaves it at SIGNED for the tests of the signed
# program: the signature verifies; the password shows nowhere in what the signing printed;
# without the password or with a wrong one nothing is signed and no unsigned program is
# left; and a byte changed after
# signing, in the code outside the form resource, fails the verification.
#   signing_test.sh SIGN_SCRIPT SERVICEPACK_EXE SIGNED
set -euo pipefail
sign=$1 exe=$2 signed=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

password="throwaway-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
export SERVICEPACK_SIGNING_PASSWORD=$password
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Stelvane Test Vendor" \
  -keyout "$work/key.pem" -out "$work/cert.pem" -passout env:SERVICEPACK_SIGNING_PASSWORD \
  2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/vendor.p12" \
  -passin env:SERVICEPACK_SIGNING_PASSWORD -passout env:SERVICEPACK_SIGNING_PASSWORD

# Runs the signing on a fresh copy of the program; its output goes to $work/log.
sign_copy() {  # sign_copy COPY
  cp "$exe" "$1"
  sh "$sign" "$work/vendor.p12" "$1" >"$work/log" 2>&1
}
verify() {  # verify FILE
  osslsigncode verify -in "$1" -CAfile "$work/cert.pem" >"$work/verify.log" 2>&1
}

(unset SERVICEPACK_SIGNING_PASSWORD && sign_copy "$work/nopass.exe") &&
  fail "signed without a password"
[ ! -e "$work/nopass.exe" ] || fail "without a password an unsigned program was left"
SERVICEPACK_SIGNING_PASSWORD="wrong-$password" sign_copy "$work/wrong.exe" &&
  fail "signed with a wrong password"
[ ! -e "$work/wrong.exe" ] || fail "with a wrong password an unsigned program was left"
! grep -q -e "$password" "$work/log" || fail "the wrong password was printed"

sign_copy "$work/ServicePack.exe" || { cat "$work/log" >&2; fail "signing failed"; }
! grep -q -e "$password" "$work/log" || fail "the password was printed"
[ ! -e "$work/ServicePack.exe.signed" ] || fail "a temporary file was left"
verify "$work/ServicePack.exe" || { cat "$work/verify.log" >&2; fail "the signature does not verify"; }
grep -q "Signature verification: ok" "$work/verify.log" || fail "no successful verification"
verify "$exe" && fail "the unsigned program verifies"

# One byte of the code section (the first section, .text) changed after signing.
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
file="$work/ServicePack.exe"
pe=$(u32 "$file" 60)
first_section=$((pe + 24 + $(u16 "$file" $((pe + 20)))))
[ "$(head -c $((first_section + 5)) "$file" | tail -c 5)" = ".text" ] || fail "no .text first"
at=$(($(u32 "$file" $((first_section + 20))) + 64))
cp "$file" "$work/changed.exe"
byte=$(od -An -tu1 -j "$at" -N1 "$file" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 255)))" |
  dd of="$work/changed.exe" bs=1 seek="$at" conv=notrunc status=none
cmp -s "$file" "$work/changed.exe" && fail "the byte was not changed"
verify "$work/changed.exe" && fail "a changed byte of the code verifies"

mkdir -p "$(dirname "$signed")"
cp "$work/ServicePack.exe" "$signed"
echo "signing: all cases passed"
