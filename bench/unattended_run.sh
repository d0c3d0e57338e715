#!/usr/bin/env bash
# Measures what an unattended install costs under Wine: the peak memory (the largest
# resident set of the ServicePack.exe process) and the wall time from start to exit of
# `ServicePack.exe /quiet` on a fresh demo installation, run RUNS times. The goal is a
# peak of at most 24 MB. With BASELINE (another ServicePack.exe, say one of an earlier
# commit) both programs run in turn, under the same conditions, and the medians are
# compared.
#   bench/unattended_run.sh [RUNS [BASELINE]]
# Builds the windows preset's ServicePack.exe first; runs in a Wine prefix of its own
# (build/bench-prefix) with one wineserver for all runs, so that no run pays for starting
# it, and on a display (Xvfb), which earlier builds needed even for /quiet.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
baseline=${2:-}
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target ServicePack payload_standins >/dev/null
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time, Debian package time) is missing" >&2; exit 1; }

source bench/wine-bench.sh
mkdir "$work/Stelvane"
echo "Stelvane 4.0 Help" >"$work/Stelvane/Stelvane.chm"
old=build/windows/payload/Stelvane-4.0.exe
target="Z:${work//\//\\}\\Stelvane\\Stelvane.exe"

# measure PROGRAM: prints "KB SECONDS" of one /quiet run that must end with 0.
measure() {
  cp "$old" "$work/Stelvane/Stelvane.exe"
  /usr/bin/time -o "$work/time" -f '%M %e' wine "$1" /quiet "/target=$target" >/dev/null 2>&1 ||
    { echo "$1 /quiet failed: $(cat "$work/time")" >&2; exit 1; }
  cat "$work/time"
}

programs=(build/windows/ServicePack.exe)
[ -n "$baseline" ] && programs+=("$baseline")
measure "${programs[0]}" >/dev/null  # the first run of a prefix loads its DLLs from disk
for ((i = 0; i < runs; ++i)); do
  for p in "${!programs[@]}"; do measure "${programs[$p]}" >>"$work/run$p"; done
done

for p in "${!programs[@]}"; do
  kb=$(cut -d' ' -f1 "$work/run$p" | median)
  peak=$(cut -d' ' -f1 "$work/run$p" | sort -n | tail -1)
  seconds=$(cut -d' ' -f2 "$work/run$p" | median)
  printf '%s: peak memory median %.1f MB (largest %.1f MB), wall time median %s s over %d runs\n' \
    "${programs[$p]}" "$(echo "$kb / 1024" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$seconds" "$runs"
done
largest=$(cut -d' ' -f1 "$work/run0" | sort -n | tail -1)
if ((largest > 24 * 1024)); then
  echo "GOAL MISSED: a /quiet run peaked above 24 MB" >&2
  exit 1
fi
echo "Goal met: every /quiet run peaked at 24 MB or less"
