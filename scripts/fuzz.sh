#!/usr/bin/env bash
# Builds the plan fuzzer (build-fuzz/: clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for SECONDS (default 60) from
# freshly generated seeds with WORKERS parallel jobs (default 1), with leak
# detection on. Exits nonzero on any crash, leak, timeout or sanitizer report;
# the input that caused it is left in build-fuzz/fuzz-run/artifacts/ and the
# last lines name it.
#
#   scripts/fuzz.sh [SECONDS] [WORKERS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh
seconds="${1:-60}"
workers="${2:-1}"
build_fuzz_targets plan_fuzzer plan_fuzz_seeds

run=build-fuzz/fuzz-run
rm -rf "$run/seeds"
mkdir -p "$run/seeds"
# Real plans beside the checkout make richer seeds; they stay in build-fuzz/.
plans=()
[ -d ../shared/plans ] && plans=(../shared/plans)
build-fuzz/bin/plan_fuzz_seeds "$run/seeds" "${plans[@]}"

# Inputs are cut at 64 KiB: enough for every table's meta streams and the
# first rows of its data; the seeds hold the meta streams first.
export FUZZ_DICT="${FUZZ_DICT:-fuzz/plan.dict}"
run_fuzzer fuzz.sh plan_fuzzer "$run" "$seconds" "$workers" 65536 seeds
