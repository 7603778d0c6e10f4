#!/usr/bin/env bash
# Runs the tool under valgrind's memcheck over the fixtures' corpus of plan
# files and, when it is beside the checkout, every real plan of
# ../shared/plans, in each output format, as one batch per format with
# several workers. Fails on any memcheck error (invalid reads or writes,
# uses of uninitialised values, definite leaks); refused and damaged plans
# are part of the corpus and are no failure here.
#
#   scripts/memcheck.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh base tests memcheck
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLANFILTER_BUILD_TESTS=ON -DPLANFILTER_WERROR=ON >/dev/null
cmake --build build --target planfilter_cli planfilter_library plan_fixture_files

run=build/memcheck
rm -rf "$run"
mkdir -p "$run"
build/bin/plan_fixture_files "$run/corpus" >/dev/null
inputs=("$run/corpus")
[ -d ../shared/plans ] && inputs+=(../shared/plans)

# memcheck's own exit code for an error; the tool's are 0 to 9.
readonly memcheck_error=99
for format in json jsonl csv text html; do
  status=0
  valgrind -q --error-exitcode="$memcheck_error" --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite \
    build/bin/planfilter -q -j 4 --format "$format" -o "$run/out-$format" "${inputs[@]}" \
    2>"$run/$format.log" || status=$?
  if [ "$status" -eq "$memcheck_error" ] || grep -q '^==[0-9]*==' "$run/$format.log"; then
    grep '^==[0-9]*==' "$run/$format.log" | head -n 60 >&2
    echo "memcheck.sh: memcheck found errors with --format $format; log: $run/$format.log" >&2
    exit 1
  fi
  echo "memcheck.sh: --format $format: $(tail -n 1 "$run/$format.log")"
done
