# Shared by the fuzz scripts (sourced, from the checkout's root): the fuzz
# build, and one fuzzing run that fails on any crash, leak, timeout or
# sanitizer report.

# Builds the targets given in build-fuzz/ (clang, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer).
build_fuzz_targets() {
  scripts/install-deps.sh base tests fuzz
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPLANFILTER_FUZZ=ON -DPLANFILTER_BUILD_BENCHMARKS=OFF -DPLANFILTER_WERROR=ON >/dev/null
  cmake --build build-fuzz --target "$@"
}

# run_fuzzer SCRIPT TARGET RUN_DIR SECONDS WORKERS MAX_LEN CORPUS_DIR...
# Runs build-fuzz/bin/TARGET in RUN_DIR (corpus/ and artifacts/ there) over
# the corpus folders, given relative to RUN_DIR, with leak detection on.
# RUN_DIR/corpus is kept from one run to the next. FUZZ_DICT (a path from the
# checkout's root) adds a dictionary; FUZZ_TIMEOUT (seconds, default 10) is
# how long one input may take before it counts as a finding.
# On a failure the failing inputs are named and the caller's script exits 1.
run_fuzzer() {
  local script="$1" target="$2" run="$3" seconds="$4" workers="$5" max_len="$6"
  shift 6
  rm -rf "$run/artifacts"
  mkdir -p "$run/corpus" "$run/artifacts"
  export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  local log="$run/fuzz.log" status=0
  local jobs=() dict=()
  [ "$workers" -gt 1 ] && jobs=(-jobs="$workers" -workers="$workers")
  [ -n "${FUZZ_DICT:-}" ] && dict=(-dict="$(pwd)/$FUZZ_DICT")
  (cd "$run" && "../bin/$target" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 \
    -max_len="$max_len" -detect_leaks=1 -print_final_stats=1 "${jobs[@]}" "${dict[@]}" \
    -artifact_prefix=artifacts/ corpus "$@") >"$log" 2>&1 || status=$?
  [ "$workers" -gt 1 ] && cat "$run"/fuzz-*.log >>"$log" 2>/dev/null
  grep -v '^"' "$log" | tail -n 30
  if [ "$status" -ne 0 ] || ls "$run/artifacts/"* >/dev/null 2>&1; then
    echo "$script: the fuzzer failed (status $status); log: $log" >&2
    local artifact
    for artifact in "$run/artifacts/"*; do
      [ -e "$artifact" ] && echo "$script: failing input: $artifact (replay: build-fuzz/bin/$target $artifact)" >&2
    done
    exit 1
  fi
  echo "$script: no failure in ${seconds} s; log: $log"
}
