#!/usr/bin/env bash
# Builds the reader fuzz targets once (build-fuzz/) and runs each for
# SECONDS, all at once, one libFuzzer process per target in its own folder
# build-fuzz/fuzz-run-TARGET/ (whose corpus/ is kept across runs), from
# freshly written seeds and with fuzz/plan.dict. An input that takes over a
# second is a finding. Prints one line per target: executions, coverage
# (cov: and ft: of the final stats) and corpus size. Exits nonzero on any
# crash, leak, timeout or sanitizer report, naming the failing inputs.
#
#   scripts/fuzz-all.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh
if [ $# -lt 1 ]; then
  echo "usage: scripts/fuzz-all.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds="$1"
shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] &&
  targets=(property_sets_fuzzer row_index_fuzzer block_table_fuzzer legacy_fuzzer link_table_fuzzer)
build_fuzz_targets "${targets[@]}" plan_fuzz_seeds

seeds=build-fuzz/reader-seeds
rm -rf "$seeds"
plans=()
[ -d ../shared/plans ] && plans=(../shared/plans)
build-fuzz/bin/plan_fuzz_seeds --readers "$seeds" "${plans[@]}"

export FUZZ_DICT=fuzz/plan.dict FUZZ_TIMEOUT="${FUZZ_TIMEOUT:-1}"
pids=()
for target in "${targets[@]}"; do
  run="build-fuzz/fuzz-run-$target"
  mkdir -p "$run"
  rm -rf "$run/seeds"
  cp -r "$seeds/$target" "$run/seeds"
  # Inputs are cut at 64 KiB, as for the whole-plan fuzzer.
  (run_fuzzer fuzz-all.sh "$target" "$run" "$seconds" 1 65536 seeds) >"$run/summary.txt" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  run="build-fuzz/fuzz-run-$target"
  status=0
  wait "${pids[$i]}" || status=$?
  log="$run/fuzz.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
  corpus=$(find "$run/corpus" -type f | wc -l)
  echo "$target: executions ${execs:-?}, cov ${cov:-?}, ft ${ft:-?}, corpus $corpus$([ "$status" -ne 0 ] && echo ', FAILED')"
  if [ "$status" -ne 0 ]; then
    failed=1
    grep '^fuzz-all.sh:' "$run/summary.txt" >&2 || true
  fi
done
exit "$failed"
