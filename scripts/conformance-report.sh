#!/usr/bin/env bash
# Measures the filter against the application's own XML exports over a
# folder of plans: for every section, value family and generation, the
# values that match out of those compared.
#
#   scripts/conformance-report.sh [--differences] FOLDER
#
# Every .mpp or .mpt file below FOLDER is read through the filter of this
# work tree and compared value by value with the export beside it (the
# comparison the conformance tests use, tests/conformance/value_families.h):
# "name-projectYYYY-mppN.mpp" with "name-projectYYYY-mspdi.xml",
# "mppNfeature[-fromN].mpp" with "mspdifeature.xml", "name.mpp" with
# "name.xml". A plan without an export, or one that cannot be opened,
# identified or read, is counted and skipped. --differences also lists every
# value that differs. The build is the tests' (build/, configured as
# scripts/test.sh does when absent).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/conformance-report.sh [--differences] FOLDER" >&2
  exit 2
fi
args=("$@")
for arg in "${args[@]}"; do
  if [ "$arg" != "--differences" ] && [ ! -d "$arg" ]; then
    echo "conformance-report: $arg is not a folder" >&2
    exit 2
  fi
done
if [ ! -f build/CMakeCache.txt ]; then
  scripts/install-deps.sh base tests
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLANFILTER_BUILD_TESTS=ON >/dev/null
fi
cmake --build build --target planfilter_conformance_report >/dev/null
exec build/bin/planfilter_conformance_report "${args[@]}"
