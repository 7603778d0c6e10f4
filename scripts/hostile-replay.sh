#!/usr/bin/env bash
# Replays the fixtures' corpus of plan files (the hostile plans among it:
# every count, size and offset field at 0, 1, 0x7FFFFFFF and 0xFFFFFFFF,
# chains that loop, a byte per stream) through the tool of the sanitizer
# build (build-sanitize/, as .ci/run builds it), one batch with a worker per
# core. Each file must finish within a second (--timeout 1) and with the
# filter holding at most 64 MiB (--max-memory 64M); any file that fails, and
# any sanitizer report, fails the replay. Refusals are expected: some plans
# are password-protected or have no properties on purpose.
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
status=0
"$build/bin/planfilter" -q -j "$(nproc)" --timeout 1 --max-memory 64M -o "$run/out" "$run/corpus" \
  2>"$run/replay.log" || status=$?
summary=$(tail -n 1 "$run/replay.log")
echo "hostile-replay.sh: $summary"
# The batch's own exit codes are 0 and 1 (some files refused); a crash or a
# sanitizer's abort gives another.
if [ "$status" -gt 1 ] || ! grep -q ', 0 failed$' <<<"$summary"; then
  grep -v 'password-protected$\|summary properties are missing or unreadable$' "$run/replay.log" | tail -n 40 >&2
  echo "hostile-replay.sh: the replay failed (status $status); log: $run/replay.log" >&2
  exit 1
fi
