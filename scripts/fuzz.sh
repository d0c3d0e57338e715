#!/usr/bin/env bash
# Fuzzes longer than the test run does (10 s a target): builds the native preset and
# runs each libFuzzer target, or those named, for SECONDS each (default 600). New inputs
# go to the scratch corpus in build/native/fuzz/corpus/NAME, never to fuzz/seeds; a
# finding stops the target and leaves its input as crash-* or leak-* in the current folder.
#   scripts/fuzz.sh [SECONDS [NAME...]]     NAME: unpack packed_buffer roundtrip form storeddata locator picture peimage
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native
names=("$@")
if ((${#names[@]} == 0)); then
  names=($(ls fuzz/seeds))
fi
for name in "${names[@]}"; do
  echo "== fuzz_$name for $seconds s"
  mkdir -p "build/native/fuzz/corpus/$name"
  "build/native/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    "build/native/fuzz/corpus/$name" "fuzz/seeds/$name"
done
