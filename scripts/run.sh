#!/usr/bin/env bash
# Builds the project and reads one plan file with planfilter; with no file
# given, it writes the example plan and reads that. What the build says goes
# to standard error: standard output is the tool's alone
# (scripts/run.sh plan.mpp > plan.json).
set -euo pipefail
cd "$(dirname "$0")/.."
# The tool needs neither GoogleTest nor Google Benchmark.
scripts/install-deps.sh base >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLANFILTER_BUILD_TESTS=OFF -DPLANFILTER_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build --target planfilter_cli planfilter_library >&2
if [ "$#" -eq 0 ]; then
  example=build/example.mpp
  build/bin/planfilter --write-example "$example" >&2
  set -- "$example"
fi
exec build/bin/planfilter "$@"
