#!/usr/bin/env bash
# The demo installation script against a bare prefix folder (drive_c only, so that no
# Wine prefix needs to be made): it installs the old version and its help file, puts
# the old version back after an update, changes nothing when run again, and refuses
# a missing old version without touching the prefix.
#   demo_install_test.sh SCRIPT OLD_EXE NEW_EXE
set -euo pipefail
script=$1 old=$2 new=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/prefix/drive_c/Program Files/Stelvane"
mkdir -p "$work/prefix/drive_c"

fail() { echo "FAILED: $*" >&2; exit 1; }
installed() {
  cmp -s "$old" "$folder/Stelvane.exe" || fail "$1: Stelvane.exe is not the old version"
  [ -s "$folder/Stelvane.chm" ] || fail "$1: Stelvane.chm is missing"
  [ -z "$(find "$folder" -name '*.part')" ] || fail "$1: a temporary file is left"
}

"$script" "$work/prefix" "$old" >/dev/null
installed "fresh prefix"

cp "$new" "$folder/Stelvane.exe"
"$script" "$work/prefix" "$old" >/dev/null
installed "after an update"

touch -d '2000-01-01' "$folder/Stelvane.exe" "$folder/Stelvane.chm"
before=$(stat -c '%Y' "$folder/Stelvane.exe" "$folder/Stelvane.chm")
"$script" "$work/prefix" "$old" >/dev/null
installed "run again"
[ "$(stat -c '%Y' "$folder/Stelvane.exe" "$folder/Stelvane.chm")" = "$before" ] ||
  fail "run again: the files were rewritten"

mkdir -p "$work/other/drive_c"
if "$script" "$work/other" "$work/missing.exe" 2>/dev/null; then
  fail "a missing old version was accepted"
fi
[ ! -e "$work/other/drive_c/Program Files" ] || fail "a refused run changed the prefix"
echo "demo installation: all cases passed"
