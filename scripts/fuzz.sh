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
seconds="${1:-60}"
workers="${2:-1}"
scripts/install-deps.sh base tests fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPLANFILTER_FUZZ=ON -DPLANFILTER_BUILD_BENCHMARKS=OFF -DPLANFILTER_WERROR=ON >/dev/null
cmake --build build-fuzz --target plan_fuzzer plan_fuzz_seeds

run=build-fuzz/fuzz-run
rm -rf "$run/seeds" "$run/artifacts"
mkdir -p "$run/seeds" "$run/corpus" "$run/artifacts"
# Real plans beside the checkout make richer seeds; they stay in build-fuzz/.
plans=()
[ -d ../shared/plans ] && plans=(../shared/plans)
build-fuzz/bin/plan_fuzz_seeds "$run/seeds" "${plans[@]}"

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log="$run/fuzz.log"
status=0
# Inputs are cut at 64 KiB: enough for every table's meta streams and the
# first rows of its data; the seeds hold the meta streams first.
jobs=()
[ "$workers" -gt 1 ] && jobs=(-jobs="$workers" -workers="$workers")
(cd "$run" && ../bin/plan_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -detect_leaks=1 -print_final_stats=1 "${jobs[@]}" \
  -artifact_prefix=artifacts/ corpus seeds) >"$log" 2>&1 || status=$?
[ "$workers" -gt 1 ] && cat "$run"/fuzz-*.log >>"$log" 2>/dev/null
grep -v '^"' "$log" | tail -n 30
if [ "$status" -ne 0 ] || ls "$run/artifacts/"* >/dev/null 2>&1; then
  echo "fuzz.sh: the fuzzer failed (status $status); log: $log" >&2
  for artifact in "$run/artifacts/"*; do
    [ -e "$artifact" ] && echo "fuzz.sh: failing input: $artifact (replay: build-fuzz/bin/plan_fuzzer $artifact)" >&2
  done
  exit 1
fi
echo "fuzz.sh: no failure in ${seconds} s; log: $log"
