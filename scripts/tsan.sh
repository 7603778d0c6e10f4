#!/usr/bin/env bash
# ThreadSanitizer over the code that runs on threads: the tool's batch (a
# worker per core over the fixtures' corpus of plan files, as JSON and as
# JSON lines, and diff's two readers) and the Python package's readings on
# threads (its thread tests). GLib's own reports are suppressed
# (scripts/tsan.supp); any other report fails the run.
#
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh base tests python >&2
build=build-tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLANFILTER_TSAN=ON \
  -DPLANFILTER_BUILD_BENCHMARKS=OFF -DPLANFILTER_WERROR=ON >/dev/null
cmake --build "$build" --target planfilter_cli planfilter_library plan_fixture_files planfilter_python \
  planfilter_python_files stalling_filter
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
run="$build/tsan-run"
rm -rf "$run"
"$build/bin/plan_fixture_files" "$run/corpus" >/dev/null

for format in json jsonl; do
  status=0
  "$build/bin/planfilter" -q -j "$(nproc)" --timeout 0 --format "$format" -o "$run/out-$format" "$run/corpus" \
    2>"$run/batch-$format.log" || status=$?
  echo "tsan.sh: batch --format $format: $(tail -n 1 "$run/batch-$format.log")"
  # 1: some files refused, as some plans of the corpus are on purpose.
  if [ "$status" -gt 1 ] || grep -q 'ThreadSanitizer' "$run/batch-$format.log"; then
    grep -v '^planfilter: ' "$run/batch-$format.log" | head -n 80 >&2
    echo "tsan.sh: the batch failed (status $status); log: $run/batch-$format.log" >&2
    exit 1
  fi
done
status=0
"$build/bin/planfilter" diff "$run/corpus/example.mpp" "$run/corpus/sound-2010.mpp" >/dev/null 2>"$run/diff.log" \
  || status=$?
if [ "$status" -gt 1 ]; then
  head -n 80 "$run/diff.log" >&2
  echo "tsan.sh: diff failed (status $status)" >&2
  exit 1
fi
echo "tsan.sh: diff: no report"

# The interpreter is not instrumented: the runtime is preloaded into it,
# the interpreter's own binary (not a wrapper script) that the module was
# built for.
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
python=${python:-/usr/bin/python3}
tsan_runtime="$(g++ -print-file-name=libtsan.so)"
export PYTHONPATH="$PWD/$build/python" PLANFILTER_BUILD_DIR="$PWD/$build" PLANFILTER_TOOL="$PWD/$build/bin/planfilter" \
  PLANFILTER_FIXTURE_FILES="$PWD/$build/bin/plan_fixture_files" PLANFILTER_SHARED_PLANS="$PWD/../shared/plans" \
  PLANFILTER_STALLING_FILTER="$PWD/$build/tests/libstalling_filter.so"
# pytest holds standard error: reports go to files of their own.
status=0
(cd tests/python && TSAN_OPTIONS="$TSAN_OPTIONS log_path=$PWD/../../$run/python-report" LD_PRELOAD="$tsan_runtime" \
  "$python" -m pytest -q -p no:cacheprovider -k "thread" test_read.py test_records.py) || status=$?
if [ "$status" -ne 0 ]; then
  cat "$run"/python-report.* 2>/dev/null | head -n 80 >&2 || true
  echo "tsan.sh: the Python thread tests failed (status $status)" >&2
  exit 1
fi
echo "tsan.sh: no report"
