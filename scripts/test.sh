#!/usr/bin/env bash
# Builds everything and runs every test: natively (the portable code under the
# sanitizers, fuzz replay and bounded fuzzing), then both Windows builds under Wine, the
# shipped 32-bit one (windows) and the 64-bit one (windows64), with their windows on a
# private Xvfb display. The suites of the 32-bit build run from its test kit, as on
# Windows (scripts/test-kit.sh), beside what stays with its ctest; the kit's new Wine
# prefix is made while the native tests run. Every preset is built and tested even when
# one before it failed; the command then fails and names the presets that did. No test
# is ever run twice.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
source scripts/xvfb.sh
start_xvfb || exit 1
# The prefix of the build and its tests, whatever WINEPREFIX the caller has.
export WINEPREFIX="$PWD/build/wineprefix"

failed=()
# Configures, builds and tests one preset; a step that fails fails the preset. A command
# given after the preset runs beside its ctest, once it is built; its output follows
# ctest's.
run_preset() {  # run_preset PRESET [COMMAND...]
  local preset=$1 start=$SECONDS built beside="" log="build/$1-beside.log"
  shift
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset"; then
    built=$SECONDS
    if (($#)); then
      "$@" >"$log" 2>&1 &
      beside=$!
    fi
    ctest --preset "$preset" -j2 || failed+=("$preset")
    if [ -n "$beside" ]; then
      wait "$beside" || failed+=("$preset ($*)")
      cat "$log"
    fi
    echo "== $preset: built in $((built - start)) s, tested in $((SECONDS - built)) s"
  else
    failed+=("$preset")
    echo "== $preset: the build failed"
  fi
}
run_preset native scripts/test-kit.sh --prepare windows
run_preset windows scripts/test-kit.sh windows
run_preset windows64

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All presets passed: native, windows, windows64 (${SECONDS} s)"
