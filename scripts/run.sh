#!/usr/bin/env bash
# Builds ServicePack.exe, makes the demo installation of Stelvane 4.0 in the demo's
# Wine prefix (build/demo-prefix; the tests keep to a prefix of their own), and starts
# the updater on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target ServicePack payload_standins
export WINEPREFIX="$PWD/build/demo-prefix"
scripts/demo-install.sh "$WINEPREFIX"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: run it under Xvfb with  xvfb-run -a scripts/run.sh  (or set DISPLAY)."
  exit 1
fi
echo "Press Install and open C:\\Program Files\\Stelvane\\Stelvane.exe."
exec cmake/wine-run.sh build/windows/ServicePack.exe
