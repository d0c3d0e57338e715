#!/usr/bin/env bash
# Every process of the tests' Wine session runs without address-space randomisation, so
# that no 64-bit process's heap lies at or above 0x7ffe0000, where Wine maps the shared
# user data (cmake/wine-run.sh says why). Checked are the session's system processes and a
# 64-bit cmd that the Wine wrapper starts, through start.exe as it starts every program of
# the other width, while that cmd waits for its input.
#   wine_layout_test.sh WINE_RUN      (in the session's prefix, as the wrapper finds it)
set -euo pipefail
wine_run=$1
: "${WINEPREFIX:=$(cd "$(dirname "$wine_run")/.." && pwd)/build/wineprefix}"
work=$(mktemp -d)
fail() { echo "FAILED: $*" >&2; exit 1; }

# The Unix processes of Wine programs in the prefix: those of Wine's loaders.
prefix_processes() {
  local process
  for process in /proc/[0-9]*; do
    case $(readlink "$process/exe" 2>/dev/null) in
    */wine | */wine64 | */wine-preloader | */wine64-preloader) ;;
    *) continue ;;
    esac
    tr '\0' '\n' <"$process/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    echo "${process#/proc/}"
  done
}

mkfifo "$work/input"
"$wine_run" "$WINEPREFIX/drive_c/windows/system32/cmd.exe" <"$work/input" >"$work/out" 2>&1 &
exec 3>"$work/input"
trap 'exec 3>&-; wait; rm -rf "$work"' EXIT
cmd=""
deadline=$((SECONDS + 60))
while [ -z "$cmd" ] && ((SECONDS < deadline)); do
  for pid in $(prefix_processes); do
    tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null | grep -qi 'system32\\cmd.exe' && cmd=$pid
  done
  [ -n "$cmd" ] || sleep 0.05  # the next look at the processes
done
[ -n "$cmd" ] || fail "the 64-bit cmd did not start: $(cat "$work/out")"

checked=0
for pid in $(prefix_processes); do
  name=$(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null) || continue
  personality=$(cat /proc/"$pid"/personality 2>/dev/null) || continue
  ((0x$personality & 0x0040000)) || fail "$name ($pid) runs with address randomisation"
  heap=$(grep -m1 '\[heap\]' /proc/"$pid"/maps 2>/dev/null | cut -d- -f1) || true
  if [ -n "$heap" ] && ((0x$heap >= 0x7ffe0000)); then
    fail "the heap of $name ($pid) begins at 0x$heap, at or above 0x7ffe0000"
  fi
  checked=$((checked + 1))
done
((checked > 1)) || fail "no process of the session besides cmd"
echo "wine layout: $checked processes without address randomisation, their heaps below 0x7ffe0000"
