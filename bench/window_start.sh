#!/usr/bin/env bash
# Times the start of the updater's window under Wine against its floor, in one run: a bare
# window with a static control, the same with the updater's read-only rich-text control
# (the floor), and ServicePack.exe, all three built alike (bench/bare_window.cpp). At each
# resolution one process (bench/window_start.cpp) starts each program once unmeasured,
# then ROUNDS rounds of the three in rotating order, with Wine's desktop process running
# throughout. Printed for each program: the median time from the start of its process to
# its window painted and waiting for input, and the fastest; the median of the per-round
# ratios to the floor, with their middle half (first to third quartile); the median and
# largest peak memory. Then the phases of the updater's start (bench/startup_phases.cpp)
# and of the floor's, medians of ROUNDS starts. docs/startup.md has the protocol.
#   bench/window_start.sh [ROUNDS [DPI...]]     (20 rounds at 96 and 144 DPI by default)
# Builds what it runs (the windows preset); runs in the benchmarks' Wine prefix on a
# display of its own (bench/wine-bench.sh). With RAW set, the starts go to standard error;
# UPDATER names another ServicePack.exe to time (an earlier commit's, say) instead of the
# tree's, whose phases are timed in any case.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
resolutions=(96 144)
(($# > 1)) && resolutions=("${@:2}")
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target ServicePack window_start bare_static bare_rich_text \
  bare_rich_text_phases startup_phases >/dev/null

source bench/wine-bench.sh
# The window is unmanaged, as in the tests: no window manager to wait for.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

names=(bare-static floor ServicePack.exe)
programs=(build/windows/bench/bare_static.exe build/windows/bench/bare_rich_text.exe
  "${UPDATER:-build/windows/ServicePack.exe}")
probe=build/windows/bench/window_start.exe
# the first and third quartile of the numbers on standard input, one a line
quartiles() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f-%.2f", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'; }
# column N of the starts of program P at the current resolution, one a line
of() { awk -v p="$1" -v n="$2" '$2 == p { print $n }' "$work/$dpi"; }

echo "$(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for dpi in "${resolutions[@]}"; do
  # Wine reads the display's resolution when a program starts.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wine "$probe" "$rounds" "${programs[@]}" | tr -d '\r' >"$work/$dpi"
  [ -z "${RAW:-}" ] || cat "$work/$dpi" >&2
  for p in 0 1 2; do
    ratios=$(paste -d' ' <(of "$p" 3) <(of 1 3) | awk '{ print $1 / $2 }')
    printf '%-15s at %3s DPI: %6.1f ms (fastest %6.1f), %.3fx the floor (median of %d rounds; middle half %s), width %s px, peak memory %.1f MB (largest %.1f MB)\n' \
      "${names[$p]}" "$dpi" "$(of "$p" 3 | median)" "$(of "$p" 3 | sort -n | head -1)" \
      "$(median <<<"$ratios")" "$rounds" "$(quartiles <<<"$ratios")" "$(of "$p" 5 | median)" \
      "$(of "$p" 4 | median | awk '{ print $1 / 1024 }')" \
      "$(of "$p" 4 | sort -n | tail -1 | awk '{ print $1 / 1024 }')"
  done
  # The phases of the updater's start and of the floor's: medians over the starts, in the
  # order of the start.
  for phased in startup_phases bare_rich_text_phases; do
    export STARTUP_PHASES="$(winepath -w "$work/phases.$phased")"
    wine "$probe" "$rounds" "build/windows/bench/$phased.exe" | tr -d '\r' >"$work/whole"
    tr -d '\r' <"$work/phases.$phased" >"$work/phases"
    echo "$phased at $dpi DPI, median ms:"
    awk '{ print $1 }' "$work/phases" | awk '!seen[$0]++' | while read -r phase; do
      printf '  %-30s %7.2f\n' "$phase" "$(awk -v f="$phase" '$1 == f { print $2 }' "$work/phases" | median)"
    done
    printf '  %-30s %7.2f   (from outside, as the programs above)\n' whole "$(cut -d' ' -f3 "$work/whole" | median)"
    rm "$work/phases.$phased"
  done
done
# The prefix's other benchmarks find the resolution as they left it.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
