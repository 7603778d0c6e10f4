#!/usr/bin/env bash
# Replays the fixtures' corpus of plan files (the hostile plans among it:
# every count, size and offset field at 0, 1, 0x7FFFFFFF and 0xFFFFFFFF,
# chains that loop, a byte per stream) through the tool of the sanitizer
# build (build-sanitize/, as .ci/run builds it), one batch with a worker per
# core in each of three formats, then diff of each against the example plan.
# Each file must finish within a second (--timeout 1) and with the
# filter holding at most 64 MiB (--max-memory 64M); any file that fails, and
# any sanitizer report, fails the replay. Refusals are expected: some plans
# are password-protected or have no properties on purpose. Then no silent
# loss: in JSON lines, every damaged plan with fewer records than the sound
# plan it was made from has a warning, and a --strict batch fails it
# (scripts/replay-losses.py, with the losses not reported yet listed in
# scripts/replay-known-losses.txt). No line of GLib's or libgsf's reaches
# standard error.
#
#   scripts/hostile-replay.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-sanitize
if [ ! -x "$build/bin/planfilter" ] || [ ! -x "$build/bin/plan_fixture_files" ]; then
  echo "hostile-replay.sh: build the sanitizer tree first ($build/, see .ci/run)" >&2
  exit 2
fi
run="$build/hostile-replay"
rm -rf "$run"
"$build/bin/plan_fixture_files" "$run/corpus" >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each format reads every plan again: json and csv (typed values, whatever
# text the cells hold), and the html page, which joins tasks, links and
# assignments that the hostile plans may not agree on.
for format in json csv html; do
  status=0
  "$build/bin/planfilter" -q -j "$(nproc)" --timeout 1 --max-memory 64M --format "$format" \
    -o "$run/out-$format" "$run/corpus" 2>"$run/replay-$format.log" || status=$?
  summary=$(tail -n 1 "$run/replay-$format.log")
  echo "hostile-replay.sh: --format $format: $summary"
  # The batch's own exit codes are 0 and 1 (some files refused); a crash or a
  # sanitizer's abort gives another.
  if [ "$status" -gt 1 ] || ! grep -q ', 0 failed$' <<<"$summary"; then
    grep -v 'password-protected$\|summary properties are missing or unreadable$' "$run/replay-$format.log" \
      | tail -n 40 >&2
    echo "hostile-replay.sh: the replay failed (status $status); log: $run/replay-$format.log" >&2
    exit 1
  fi
done

# No silent loss, and --strict fails what was read with warnings.
for strictness in lenient strict; do
  flags=(-q -j "$(nproc)" --timeout 1 --max-memory 64M --format jsonl -o "$run/out-jsonl-$strictness")
  [ "$strictness" = strict ] && flags+=(--strict)
  status=0
  "$build/bin/planfilter" "${flags[@]}" "$run/corpus" 2>"$run/replay-jsonl-$strictness.log" || status=$?
  echo "hostile-replay.sh: --format jsonl ($strictness): $(tail -n 1 "$run/replay-jsonl-$strictness.log")"
  if [ "$status" -gt 1 ]; then
    tail -n 40 "$run/replay-jsonl-$strictness.log" >&2
    echo "hostile-replay.sh: the $strictness replay failed (status $status)" >&2
    exit 1
  fi
done
# Every line on standard error is the tool's own (GLib's and libgsf's
# messages become the files' warnings).
if grep -vh '^planfilter: ' "$run"/replay-*.log | head -n 20 | grep . >&2; then
  echo "hostile-replay.sh: lines that are not the tool's reached standard error (above)" >&2
  exit 1
fi
python3 scripts/replay-losses.py "$run/out-jsonl-lenient" "$run/out-jsonl-strict" scripts/replay-known-losses.txt

# diff of the example plan against every hostile plan, a process each:
# every exit code is one of diff's own (0 to 11, include/planfilter/exit_codes.h); a crash, a sanitizer's abort
# or the timeout gives another.
"$build/bin/planfilter" --write-example "$run/example.mpp"
export PLANFILTER="$build/bin/planfilter" EXAMPLE="$run/example.mpp" LOGS="$run/diff-logs"
mkdir -p "$run/diff-logs"
find "$run/corpus" -type f -name '*.mpp' -print0 | xargs -0 -P "$(nproc)" -n 1 sh -c '
  status=0
  timeout 20 "$PLANFILTER" diff "$EXAMPLE" "$1" >/dev/null 2>"$LOGS/${1##*/}.log" || status=$?
  if [ "$status" -gt 11 ]; then echo "diff exited $status on $1" >&2; tail -n 20 "$LOGS/${1##*/}.log" >&2; exit 255; fi
' diff-replay || {
  echo "hostile-replay.sh: diff failed on a hostile plan (above)" >&2
  exit 1
}
echo "hostile-replay.sh: diff: $(find "$run/corpus" -type f -name '*.mpp' | wc -l) plans against the example"
