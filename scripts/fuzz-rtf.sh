#!/usr/bin/env bash
# Builds the RTF fuzzer (build-fuzz/, as scripts/fuzz.sh builds the plan
# fuzzer) and runs it for SECONDS (default 60) from the seeds of
# fuzz/rtf_seeds/ with WORKERS parallel jobs (default 1). Exits nonzero on any
# crash, leak, timeout or sanitizer report; the failing input is left in
# build-fuzz/rtf-fuzz-run/artifacts/.
#
#   scripts/fuzz-rtf.sh [SECONDS] [WORKERS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh
seconds="${1:-60}"
workers="${2:-1}"
build_fuzz_targets rtf_fuzzer

# Notes are read to 8 MiB; 256 KiB inputs reach every limit but that one.
export FUZZ_DICT="${FUZZ_DICT:-fuzz/rtf.dict}"
run_fuzzer fuzz-rtf.sh rtf_fuzzer build-fuzz/rtf-fuzz-run "$seconds" "$workers" 262144 ../../fuzz/rtf_seeds
