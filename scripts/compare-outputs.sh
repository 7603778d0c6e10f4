#!/usr/bin/env bash
# Compares what the tool of the work tree and the tool of revision REV
# (default HEAD) make of the same plan files, byte for byte.
#
#   scripts/compare-outputs.sh [REV] [-- OPTION...]
#
# OPTIONs after -- are given to the work tree's tool alone, in every run but
# the traces (a view option that a change of default makes necessary for the
# same output: -- --values display).
#
# REV's tree is exported with git archive to build-compare/rev (a copy that
# registers no worktree in the repository) and built there without its
# tests; the work tree is built beside it. The corpus is written
# by the work tree's plan_fixture_files (an older REV need not have it): the
# fixtures' plan files, the fuzz seeds and fuzz/regressions/ as compound
# documents. Both tools read every corpus file and every plan of
# ../shared/plans (when present) six ways: --trace, --trace --stop-every 1
# --save-restore, JSON, JSON with --stop-every 2, JSON lines and the task
# table as CSV; stdout, stderr and the
# exit code of each run are recorded. Exits nonzero, naming the files that
# differ, when the two records differ.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
rev=HEAD
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  rev="$1"
  shift
fi
tree_options=()
if [ $# -gt 0 ]; then
  [ "$1" = "--" ] || { echo "compare-outputs.sh: usage: compare-outputs.sh [REV] [-- OPTION...]" >&2; exit 2; }
  shift
  tree_options=("$@")
fi
commit="$(git rev-parse --verify "$rev^{commit}")"
scripts/install-deps.sh base tests

work="$root/build-compare"
mkdir -p "$work"
plans=""
[ -d "$root/../shared/plans" ] && plans="$(cd "$root/../shared/plans" && pwd)"

# Options of either generation of the build: unknown ones are ignored.
configure() { # source, build folder, options...
  local source="$1" build="$2"
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo --no-warn-unused-cli \
    -DPLANFILTER_BUILD_BENCHMARKS=OFF -DPLANFILTER_BENCHMARKS=OFF "$@" >/dev/null
}

echo "compare-outputs.sh: building $rev (${commit:0:12}) in build-compare/rev"
# git archive stamps every file with the commit's time, which can be older
# than the objects of an earlier comparison: the build starts afresh.
rm -rf "$work/rev" "$work/rev-build"
mkdir -p "$work/rev"
git archive "$commit" | tar -x -C "$work/rev"
configure "$work/rev" "$work/rev-build" -DPLANFILTER_BUILD_TESTS=OFF
cmake --build "$work/rev-build" --target planfilter_cli planfilter_library >/dev/null

echo "compare-outputs.sh: building the work tree in build-compare/tree"
configure "$root" "$work/tree" -DPLANFILTER_BUILD_TESTS=ON
cmake --build "$work/tree" --target planfilter_cli planfilter_library plan_fixture_files plan_fuzz_seeds >/dev/null

corpus="$work/corpus"
rm -rf "$corpus" "$work/seeds"
"$work/tree/bin/plan_fuzz_seeds" "$work/seeds" ${plans:+"$plans"} >/dev/null
"$work/tree/bin/plan_fixture_files" "$corpus" "$work/seeds" "$root/fuzz/regressions"

# record TOOL OUT [OPTION...]: every file read six ways, the views with the
# OPTIONs, each run from the folder that
# holds the file and given its relative path, so that messages naming it
# are the same for both tools.
record() {
  local tool="$1" out="$2"
  shift 2
  local options=("$@")
  rm -rf "$out"
  mkdir -p "$out"
  run() { # folder, output name, arguments...
    local folder="$1" name="$2"
    shift 2
    local status=0
    (cd "$folder" && "$tool" "$@") >"$out/$name.out" 2>"$out/$name.err" || status=$?
    echo "$status" >"$out/$name.rc"
  }
  local file id name
  while read -r file id; do
    name="${file%.mpp}"
    run "$corpus" "$name.trace" --type "$id" --trace "$file"
    run "$corpus" "$name.trace-stop1" --type "$id" --trace --stop-every 1 --save-restore "$file"
    run "$corpus" "$name.json" --type "$id" ${options[@]+"${options[@]}"} "$file"
    run "$corpus" "$name.json-stop2" --type "$id" --stop-every 2 ${options[@]+"${options[@]}"} "$file"
    run "$corpus" "$name.jsonl" --type "$id" -f jsonl ${options[@]+"${options[@]}"} "$file"
    run "$corpus" "$name.csv" --type "$id" -f csv --section tasks ${options[@]+"${options[@]}"} "$file"
  done <"$corpus/LIST"
  if [ -n "$plans" ]; then
    while IFS= read -r file; do
      name="plan-$(echo "${file%.mpp}" | tr '/' '-')"
      run "$plans" "$name.trace" --trace "$file"
      run "$plans" "$name.trace-stop1" --trace --stop-every 1 --save-restore "$file"
      run "$plans" "$name.json" ${options[@]+"${options[@]}"} "$file"
      run "$plans" "$name.json-stop2" --stop-every 2 ${options[@]+"${options[@]}"} "$file"
      run "$plans" "$name.jsonl" -f jsonl ${options[@]+"${options[@]}"} "$file"
      run "$plans" "$name.csv" -f csv --section tasks ${options[@]+"${options[@]}"} "$file"
    done < <(cd "$plans" && find . -name '*.mpp' | sed 's|^\./||' | LC_ALL=C sort)
  fi
}

record "$work/rev-build/bin/planfilter" "$work/out-rev"
record "$work/tree/bin/planfilter" "$work/out-tree" ${tree_options[@]+"${tree_options[@]}"}

runs="$(find "$work/out-tree" -name '*.rc' | wc -l)"
if differences="$(diff -rq "$work/out-rev" "$work/out-tree")"; then
  echo "compare-outputs.sh: the same in all $runs runs ($rev and the work tree${tree_options[@]+ with ${tree_options[*]}}; records in build-compare/out-rev and build-compare/out-tree)"
  exit 0
fi
echo "compare-outputs.sh: the work tree's outputs differ from those of $rev:" >&2
echo "$differences" | sed "s|$work/||g" >&2
exit 1
