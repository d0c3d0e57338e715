#!/usr/bin/env bash
# Builds everything and runs every test: natively (codec, fuzz replay and bounded
# fuzzing), then both Windows builds under Wine, the shipped 32-bit one (windows) and
# the 64-bit one (windows64), with their windows on a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/xvfb.sh

cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native -j2

start_xvfb
export WINEPREFIX="$PWD/build/wineprefix"
cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 || true  # makes the prefix once
for preset in windows windows64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  # A Wine process now and then does not end after its test has passed; such a test
  # gets one more run instead of failing the whole suite on its time-out.
  ctest --preset "$preset" -j2 --repeat after-timeout:2
done
