#!/usr/bin/env bash
# Builds everything and runs every test: natively (the portable code under the
# sanitizers, fuzz replay and bounded fuzzing), then both Windows builds under Wine, the
# shipped 32-bit one (windows) and the 64-bit one (windows64), with their windows on a
# private Xvfb display. The suites of the 32-bit build run from its test kit, as on
# Windows (scripts/test-kit.sh), beside what stays with its ctest. Every preset is built
# and tested even when one before it failed; the command then fails and names the
# presets that did. No test is ever run twice.
#
# The native tests spend most of their time fuzzing for a fixed time: meanwhile the Wine
# prefixes are made (the build's, in which the Windows builds run their tools, and the
# kit's new one) and the 32-bit build is built.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
source scripts/xvfb.sh
start_xvfb || exit 1
# The prefix of the build and its tests, whatever WINEPREFIX the caller has.
export WINEPREFIX="$PWD/build/wineprefix"
mkdir -p build

failed=()

# Configures and builds a preset; says how long it took, or that it failed.
build() {  # build PRESET
  local start=$SECONDS
  if cmake --preset "$1" >/dev/null && cmake --build --preset "$1"; then
    echo "== $1: built in $((SECONDS - start)) s"
  else
    echo "== $1: the build failed"
    return 1
  fi
}

# Runs a preset's ctest; a command given after the preset runs beside it, its output
# following ctest's.
check() {  # check PRESET [COMMAND...]
  local preset=$1 start=$SECONDS beside="" log="build/$1-beside.log"
  shift
  if (($#)); then
    "$@" >"$log" 2>&1 &
    beside=$!
  fi
  ctest --preset "$preset" -j2 || failed+=("$preset")
  if [ -n "$beside" ]; then
    wait "$beside" || failed+=("$preset ($*)")
    cat "$log"
  fi
  echo "== $preset: tested in $((SECONDS - start)) s"
}

# The Wine prefixes, then the 32-bit build.
prepare_windows() {
  sh cmake/wine-run.sh cmd /c exit && wineserver -w &&
    scripts/test-kit.sh --prepare windows && build windows
}

native_built=true
build native || native_built=false
prepare_windows >build/windows-build.log 2>&1 &
windows=$!
if $native_built; then
  check native
else
  failed+=(native)
fi
wait "$windows"
windows_built=$?
cat build/windows-build.log
if ((windows_built == 0)); then
  check windows scripts/test-kit.sh windows
else
  failed+=(windows)
fi
if build windows64; then
  check windows64
else
  failed+=(windows64)
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All presets passed: native, windows, windows64 (${SECONDS} s)"
