#!/bin/sh
# Signs a Windows executable in place (Authenticode, SHA-256) with the certificate and key
# of a PKCS#12 file whose password is in the environment variable
# SERVICEPACK_SIGNING_PASSWORD, and has the signature time-stamped (RFC 3161) by the
# time-stamp server at TIMESTAMP_URL when one is given: a time-stamped signature stays
# valid after the certificate expires. The password never reaches a command line or the
# output: osslsigncode reads it from a file that only this user can read, in a private
# folder that is removed afterwards. The executable is replaced by a complete signed
# copy, or removed when it cannot be signed (or time-stamped), so that no unsigned one is
# shipped by mistake and the next build links it again.
#   sign-executable.sh PKCS12 EXE [TIMESTAMP_URL]
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: sign-executable.sh PKCS12 EXE [TIMESTAMP_URL]" >&2
  exit 2
fi
pkcs12=$1 exe=$2 timestamp_url=${3:-}
if [ -z "${SERVICEPACK_SIGNING_PASSWORD+set}" ]; then
  rm -f "$exe"
  echo "sign-executable: set SERVICEPACK_SIGNING_PASSWORD to the password of $pkcs12" >&2
  exit 1
fi
umask 077
private=$(mktemp -d)
trap 'rm -rf "$private"; rm -f "$exe.signed"' EXIT
printf '%s' "$SERVICEPACK_SIGNING_PASSWORD" >"$private/password"
if [ -n "$timestamp_url" ]; then
  set -- -ts "$timestamp_url"
  what="signed with $pkcs12 and time-stamped by $timestamp_url"
else
  set --
  what="signed with $pkcs12"
fi
if ! osslsigncode sign -pkcs12 "$pkcs12" -readpass "$private/password" -h sha256 "$@" \
  -n "Stelvane 4.0 Service Pack 3" -in "$exe" -out "$exe.signed" >"$private/log" 2>&1; then
  cat "$private/log" >&2
  rm -f "$exe"
  echo "sign-executable: $exe could not be $what" >&2
  exit 1
fi
chmod --reference="$exe" "$exe.signed"
mv -f "$exe.signed" "$exe"
echo "Signed $exe${timestamp_url:+ with a time stamp}"
