#!/usr/bin/env bash
# Signs a copy of ServicePack.exe the way the build does (cmake/sign-executable.sh), with
# a throwaway self-signed certificate and a time stamp from a time-stamp authority of the
# test's own on 127.0.0.1 (time_stamp_server.py), and leaves it at SIGNED for the tests of
# the signed program: the signature verifies, with its time stamp when a time-stamp
# server was given and without one otherwise; a server that fails the time stamp fails
# the signing; the password shows nowhere in what the signing printed; without the
# password or with a wrong one nothing is signed and no unsigned program is left; and a
# byte changed after signing, in the code outside the form resource, fails the
# verification.
#   signing_test.sh SIGN_SCRIPT SERVICEPACK_EXE SIGNED
set -euo pipefail
sign=$1 exe=$2 signed=$3
work=$(mktemp -d)
server=""
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The time-stamp authority: a CA of its own and a time-stamping certificate that the CA
# issues, for `openssl ts -reply`, served on a free port. The server's standard input is
# a pipe from this script, so that it also ends when this script is killed.
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Stelvane Test TSA Root" \
  -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign \
  -keyout "$work/tsa-ca.key" -out "$work/tsa-ca.pem" 2>/dev/null
openssl req -new -newkey rsa:2048 -sha256 -nodes -subj "/CN=Stelvane Test Time Stamps" \
  -keyout "$work/tsa.key" -out "$work/tsa.csr" 2>/dev/null
printf '%s\n' basicConstraints=critical,CA:false keyUsage=critical,digitalSignature \
  extendedKeyUsage=critical,timeStamping >"$work/tsa.ext"
openssl x509 -req -in "$work/tsa.csr" -CA "$work/tsa-ca.pem" -CAkey "$work/tsa-ca.key" \
  -set_serial 1 -days 2 -sha256 -extfile "$work/tsa.ext" -out "$work/tsa.pem" 2>/dev/null
echo 01 >"$work/tsa.serial"
printf '%s\n' "[tsa]" "default_tsa = tsa_config" "[tsa_config]" \
  "serial = $work/tsa.serial" "signer_cert = $work/tsa.pem" "certs = $work/tsa-ca.pem" \
  "signer_key = $work/tsa.key" "signer_digest = sha256" "default_policy = 1.2.3.4.1" \
  "digests = sha256" "ess_cert_id_alg = sha256" >"$work/tsa.cnf"
mkfifo "$work/port"
exec 3> >(exec python3 "$(dirname "$0")/time_stamp_server.py" "$work/tsa.cnf" \
  >"$work/port" 2>"$work/server.log")
server=$!
read -r port <"$work/port" || fail "the time-stamp server did not start: $(cat "$work/server.log")"
timestamp_url=http://127.0.0.1:$port
export no_proxy=127.0.0.1

password="throwaway-$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
export SERVICEPACK_SIGNING_PASSWORD=$password
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Stelvane Test Vendor" \
  -keyout "$work/key.pem" -out "$work/cert.pem" -passout env:SERVICEPACK_SIGNING_PASSWORD \
  2>/dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/vendor.p12" \
  -passin env:SERVICEPACK_SIGNING_PASSWORD -passout env:SERVICEPACK_SIGNING_PASSWORD

# Runs the signing on a fresh copy of the program, with a time-stamp server when one is
# given; its output goes to $work/log.
sign_copy() {  # sign_copy COPY [TIMESTAMP_URL]
  cp "$exe" "$1"
  sh "$sign" "$work/vendor.p12" "$@" >"$work/log" 2>&1
}
verify() {  # verify FILE
  osslsigncode verify -in "$1" -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa-ca.pem" \
    >"$work/verify.log" 2>&1
}

(unset SERVICEPACK_SIGNING_PASSWORD && sign_copy "$work/nopass.exe") &&
  fail "signed without a password"
[ ! -e "$work/nopass.exe" ] || fail "without a password an unsigned program was left"
SERVICEPACK_SIGNING_PASSWORD="wrong-$password" sign_copy "$work/wrong.exe" &&
  fail "signed with a wrong password"
[ ! -e "$work/wrong.exe" ] || fail "with a wrong password an unsigned program was left"
! grep -q -e "$password" "$work/log" || fail "the wrong password was printed"

sign_copy "$work/untimed.exe" || { cat "$work/log" >&2; fail "signing failed"; }
verify "$work/untimed.exe" || { cat "$work/verify.log" >&2; fail "the signature does not verify"; }
grep -q "Timestamp is not available" "$work/verify.log" || fail "a time stamp without a server"
sign_copy "$work/broken.exe" "$timestamp_url/broken" && fail "signed without its time stamp"
[ ! -e "$work/broken.exe" ] || fail "without its time stamp a program was left"

sign_copy "$work/ServicePack.exe" "$timestamp_url" || {
  cat "$work/log" "$work/server.log" >&2
  fail "signing with a time stamp failed"
}
! grep -q -e "$password" "$work/log" || fail "the password was printed"
[ ! -e "$work/ServicePack.exe.signed" ] || fail "a temporary file was left"
verify "$work/ServicePack.exe" || { cat "$work/verify.log" >&2; fail "the signature does not verify"; }
grep -q "Signature verification: ok" "$work/verify.log" || fail "no successful verification"
grep -q "Timestamp Server Signature verification: ok" "$work/verify.log" ||
  { cat "$work/verify.log" >&2; fail "no verified time stamp"; }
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
