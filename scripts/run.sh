#!/usr/bin/env bash
# Builds ServicePack.exe and starts it under Wine, against the demo installation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "The updater window is not built yet: this build holds the codec and its tests."
