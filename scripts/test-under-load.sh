#!/usr/bin/env bash
# Runs the Windows suites under load: two busy loops beside the tests, as on a machine
# that has other work to do, and each preset's tests RUNS times in a row (10 unless
# given): its ctest, and for the 32-bit build its test kit too (scripts/test-kit.sh), as
# scripts/test.sh runs them. Every run must pass; no test is run a second time within a
# run. The loops end with the script, however it ends.
#   scripts/test-under-load.sh [RUNS [PRESET...]]   presets: windows windows64 (default both)
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
shift || true
presets=("$@")
((${#presets[@]})) || presets=(windows windows64)
scripts/setup.sh || exit 1
source scripts/xvfb.sh
start_xvfb || exit 1
export WINEPREFIX="$PWD/build/wineprefix"
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" >/dev/null || exit 1
done

# The tests of a preset: its ctest, and the 32-bit build's test kit.
run_tests() {  # run_tests PRESET
  ctest --preset "$1" -j2 || return 1
  [ "$1" != windows ] || scripts/test-kit.sh windows
}

loops=()
stop_loops() { ((${#loops[@]})) && kill "${loops[@]}" 2>/dev/null; [ -z "${XVFB_PID:-}" ] || kill "$XVFB_PID" 2>/dev/null; }
trap stop_loops EXIT
for _ in 1 2; do
  (while :; do :; done) &
  loops+=($!)
done

failed=0
for preset in "${presets[@]}"; do
  for ((run = 1; run <= runs; ++run)); do
    start=$SECONDS
    if run_tests "$preset" >"build/$preset/under-load-$run.log" 2>&1; then
      echo "$preset run $run: passed in $((SECONDS - start)) s"
    else
      echo "$preset run $run: FAILED in $((SECONDS - start)) s (build/$preset/under-load-$run.log)"
      grep -E '\*\*\*|Failed|Timeout' "build/$preset/under-load-$run.log" | head -5
      failed=$((failed + 1))
    fi
  done
done
((failed == 0)) && echo "All runs passed under load" || { echo "$failed runs failed under load" >&2; exit 1; }
