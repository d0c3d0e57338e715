# Sourced by the benchmarks under Wine: a display (Xvfb), the benchmarks' own Wine prefix
# (build/bench-prefix, made on first use) with one wineserver for all runs, so that no run
# pays for starting it, and a work folder $work; all of it goes when the script ends.
# Also median, the median of the numbers on standard input, one a line.
source scripts/xvfb.sh
start_xvfb
export WINEPREFIX=$PWD/build/bench-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/.initialised" ] || { wineboot -i >/dev/null 2>&1 && wineserver -w && touch "$WINEPREFIX/.initialised"; }
wineserver -p
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null; rm -rf "$work"; [ -z "${XVFB_PID:-}" ] || kill "$XVFB_PID"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
