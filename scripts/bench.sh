#!/usr/bin/env bash
# Builds the native preset and runs the codec benchmarks against memcpy, LZ4 and zlib.
# Arguments go to the benchmark program, e.g. --benchmark_filter=executable.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target codec_bench
exec build/native/bench/codec_bench "$@"
