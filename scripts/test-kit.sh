#!/usr/bin/env bash
# Runs a Windows build's test kit under Wine as it runs on Windows: the kit's zip is
# unzipped into a folder with spaces of a new Wine prefix and run as
# `wine cmd /c run-tests.cmd`, with none of the build's environment, on a display of its
# own (so that ctest may use the other one meanwhile). The prefix is prepared as
# cmake/wine-session.sh prepares the build's: mscoree and mshtml off, one wineserver for
# the whole run, windows without a window manager (Managed=N; each hidden window would
# otherwise cost some 2 s). The results stay in the prefix until the next run.
#   scripts/test-kit.sh [PRESET [SUITE...]]   PRESET: windows (default) or windows64
#   scripts/test-kit.sh --prepare [PRESET]    only makes the new prefix, which takes its
#                                             time without the build; the next run uses it
set -uo pipefail
cd "$(dirname "$0")/.."
prepare_only=false
if [ "${1:-}" = --prepare ]; then
  prepare_only=true
  shift
fi
preset=${1:-windows}
shift || true
here=$PWD
start=$SECONDS
run=$here/build/$preset/kit-run
prefix=$run/prefix

# A new prefix, unless one was prepared for this run and not used yet.
if ! [ -e "$run/prepared" ]; then
  [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null
  rm -rf "$run"
  mkdir -p "$run"
  (
    export WINEPREFIX=$prefix
    sh cmake/wine-run.sh cmd /c exit >/dev/null 2>&1 && wineserver -w
  ) || {
    echo "The kit's Wine prefix could not be made in $prefix" >&2
    exit 1
  }
  touch "$run/prepared"
fi
if $prepare_only; then
  echo "== test kit: a new Wine prefix made in $((SECONDS - start)) s"
  exit 0
fi
rm "$run/prepared"

cmake --build --preset "$preset" --target windows-test-kit >/dev/null || exit 1
zip=$(ls -t "build/$preset"/ServicePack-*-tests-*.zip | head -n 1)
folder="$prefix/drive_c/Test Kit/$(basename "$zip" .zip)"
mkdir -p "$folder" && (cd "$folder" && cmake -E tar xf "$here/$zip") || exit 1

source scripts/xvfb.sh
unset DISPLAY
start_xvfb || exit 1
stop() {
  WINEPREFIX=$prefix sh cmake/wine-session.sh stop >/dev/null 2>&1
  kill "$XVFB_PID" 2>/dev/null
}
trap stop EXIT
WINEPREFIX=$prefix sh cmake/wine-session.sh start >/dev/null 2>&1 || {
  echo "The kit's Wine session did not start in $prefix" >&2
  exit 1
}
prepared=$SECONDS

# Only what Wine needs to run at all, and the locale, which gives the code page.
environment=(HOME="$HOME" PATH="$PATH" DISPLAY="$DISPLAY" WINEPREFIX="$prefix")
for name in LANG LC_ALL; do
  [ -n "${!name:-}" ] && environment+=("$name=${!name}")
done
(cd "$folder" && env -i "${environment[@]}" sh "$here/cmake/wine-run.sh" cmd /c run-tests.cmd "$@")
status=$?
echo "== test kit $(basename "$zip"): ready in $((prepared - start)) s, run in" \
  "$((SECONDS - prepared)) s; results in $folder/results"
exit $status
