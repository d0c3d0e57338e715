#!/usr/bin/env bash
# Builds everything and runs every test: natively (the portable code under the
# sanitizers, fuzz replay and bounded fuzzing), then both Windows builds under Wine, the
# shipped 32-bit one (windows) and the 64-bit one (windows64), with their windows on a
# private Xvfb display. The suites of the 32-bit build run from its test kit, as on
# Windows (scripts/test-kit.sh), beside what stays with its ctest. Every preset is built
# and tested even when one before it failed; the command then fails and names the
# presets that did. No test is ever run twice.
#
# What can run at the same time does, on the machine's two cores: while the native
# tests fuzz for their fixed time, the Wine prefixes are made and the 32-bit build is
# built; while the 32-bit build's tests run, the 64-bit build is built. The builds run
# their tools under Wine in a prefix of their own (build/tools-prefix), so that a
# build's tools never meet a test run's Wine session, which ends every program in its
# prefix.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
source scripts/xvfb.sh
start_xvfb || exit 1
# The prefix of the tests, whatever WINEPREFIX the caller has.
export WINEPREFIX="$PWD/build/wineprefix"
tools_prefix="$PWD/build/tools-prefix"
mkdir -p build

failed=()

# Configures and builds a preset; says how long it took, or that it failed.
build() {  # build PRESET
  local start=$SECONDS
  if cmake --preset "$1" >/dev/null && WINEPREFIX=$tools_prefix cmake --build --preset "$1"; then
    echo "== $1: built in $((SECONDS - start)) s"
  else
    echo "== $1: the build failed"
    return 1
  fi
}

# Builds a preset in the background, its output into build/PRESET-build.log.
build_beside() {  # build_beside PRESET; sets $building
  build "$1" >"build/$1-build.log" 2>&1 &
  building=$!
}

# Waits for the build that build_beside started, and shows its output.
built() {  # built PRESET
  wait "$building"
  local status=$?
  cat "build/$1-build.log"
  return $status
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

# The tests' Wine prefix, made when it is missing, and its server gone again.
make_test_prefix() {
  sh cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 && wineserver -w
}

native_built=true
build native || native_built=false
make_test_prefix &
test_prefix=$!
scripts/test-kit.sh --prepare windows >build/kit-prefix.log 2>&1 &
kit_prefix=$!
build_beside windows
if $native_built; then
  check native
else
  failed+=(native)
fi
windows_built=true
built windows || windows_built=false
wait "$test_prefix" "$kit_prefix"
cat build/kit-prefix.log

build_beside windows64
if $windows_built; then
  check windows scripts/test-kit.sh windows
else
  failed+=(windows)
fi
if built windows64; then
  check windows64
else
  failed+=(windows64)
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All presets passed: native, windows, windows64 (${SECONDS} s)"
