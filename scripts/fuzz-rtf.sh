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
seconds="${1:-60}"
workers="${2:-1}"
scripts/install-deps.sh base tests fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPLANFILTER_FUZZ=ON -DPLANFILTER_BUILD_BENCHMARKS=OFF -DPLANFILTER_WERROR=ON >/dev/null
cmake --build build-fuzz --target rtf_fuzzer

run=build-fuzz/rtf-fuzz-run
rm -rf "$run/artifacts"
mkdir -p "$run/corpus" "$run/artifacts"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log="$run/fuzz.log"
status=0
# Notes are read to 8 MiB; 256 KiB inputs reach every limit but that one.
jobs=()
[ "$workers" -gt 1 ] && jobs=(-jobs="$workers" -workers="$workers")
(cd "$run" && ../bin/rtf_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=262144 -detect_leaks=1 -print_final_stats=1 "${jobs[@]}" \
  -artifact_prefix=artifacts/ corpus ../../fuzz/rtf_seeds) >"$log" 2>&1 || status=$?
[ "$workers" -gt 1 ] && cat "$run"/fuzz-*.log >>"$log" 2>/dev/null
grep -v '^"' "$log" | tail -n 30
if [ "$status" -ne 0 ] || ls "$run/artifacts/"* >/dev/null 2>&1; then
  echo "fuzz-rtf.sh: the fuzzer failed (status $status); log: $log" >&2
  for artifact in "$run/artifacts/"*; do
    [ -e "$artifact" ] && echo "fuzz-rtf.sh: failing input: $artifact (replay: build-fuzz/bin/rtf_fuzzer $artifact)" >&2
  done
  exit 1
fi
echo "fuzz-rtf.sh: no failure in ${seconds} s; log: $log"
