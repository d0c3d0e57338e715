#!/usr/bin/env bash
# Measures the start of the updater's window under Wine: the time from starting
# ServicePack.exe until its window is visible and waits for input (the first paint
# done), and the program's peak memory (largest working set) by then, over RUNS starts
# (bench/window_start.cpp measures one). With BASELINE (another ServicePack.exe, say one
# of an earlier commit) both programs start in turn, under the same conditions, and the
# medians are compared. With DPI, the display's LogPixels of the benchmark's prefix is
# set to it first (96 by default).
#   bench/window_start.sh [RUNS [BASELINE [DPI]]]
# Builds the windows preset's ServicePack.exe and window_start first; runs in the
# benchmarks' Wine prefix on a display (bench/wine-bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
baseline=${2:-}
dpi=${3:-96}
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target ServicePack window_start >/dev/null

source bench/wine-bench.sh
# Wine reads the display's resolution when a program starts.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
# The window is unmanaged, as in the tests: no window manager to wait for.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

programs=(build/windows/ServicePack.exe)
[ -n "$baseline" ] && programs+=("$baseline")
probe=build/windows/bench/window_start.exe
wine "$probe" "${programs[0]}" >/dev/null  # the first start of a prefix loads its DLLs from disk
for ((i = 0; i < runs; ++i)); do
  for p in "${!programs[@]}"; do
    wine "$probe" "${programs[$p]}" | tr -d '\r' >>"$work/run$p" ||
      { echo "${programs[$p]}: the window did not come up" >&2; exit 1; }
  done
done

for p in "${!programs[@]}"; do
  ms=$(cut -d' ' -f1 "$work/run$p" | median)
  kb=$(cut -d' ' -f2 "$work/run$p" | median)
  peak=$(cut -d' ' -f2 "$work/run$p" | sort -n | tail -1)
  printf '%s at %s DPI: window shown after %s ms (median), peak memory median %.1f MB (largest %.1f MB), %d runs\n' \
    "${programs[$p]}" "$dpi" "$ms" "$(echo "$kb / 1024" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$runs"
done
