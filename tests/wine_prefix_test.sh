#!/usr/bin/env bash
# The Wine wrapper and a prefix made before 32-bit Wine was installed: its syswow64 is
# empty and every 32-bit program would fail to load kernel32.dll. The wrapper makes such
# a prefix again, and the 32-bit program then runs; a complete prefix it leaves alone.
#   wine_prefix_test.sh WINE_RUN PROGRAM_32_BIT
set -euo pipefail
wine_run=$1 program=$2
work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir -p "$WINEPREFIX/drive_c/windows/syswow64"
touch "$WINEPREFIX/.initialised" "$WINEPREFIX/old-prefix"
"$wine_run" "$program" --help >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "the program failed"; }
grep -q "Usage" "$work/out" || fail "the program printed no usage"
[ ! -e "$WINEPREFIX/old-prefix" ] || fail "the prefix without its 32-bit half was kept"
[ -n "$(ls -A "$WINEPREFIX/drive_c/windows/syswow64")" ] || fail "syswow64 is still empty"

touch "$WINEPREFIX/complete-prefix"
"$wine_run" "$program" --help >/dev/null 2>&1 || fail "the program failed in the complete prefix"
[ -e "$WINEPREFIX/complete-prefix" ] || fail "a complete prefix was made again"
echo "wine prefix: all cases passed"
