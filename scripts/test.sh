#!/usr/bin/env bash
# Builds everything and runs every test: natively (codec, fuzz replay and bounded
# fuzzing) and the Windows build under Wine, with its windows on a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/xvfb.sh

cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native -j2

cmake --preset windows >/dev/null
cmake --build --preset windows
start_xvfb
export WINEPREFIX="$PWD/build/wineprefix"
cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 || true  # makes the prefix once
# A Wine process now and then does not end after its test has passed; such a test
# gets one more run instead of failing the whole suite on its time-out.
ctest --preset windows -j2 --repeat after-timeout:2
