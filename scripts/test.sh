#!/usr/bin/env bash
# Builds the project with warnings as errors and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh base tests bench browser python
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLANFILTER_BUILD_TESTS=ON -DPLANFILTER_BUILD_BENCHMARKS=ON -DPLANFILTER_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
