#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and uses it as a user would:
# the installed tool reads a plan it wrote, every installed header compiles
# from the installed include folders alone, a consumer program built with
# pkg-config and one built with find_package read the same plan, and so does
# the reading API's example (examples/), built both ways.
#
# check-installed-tree.sh BUILD_DIR CXX GENERATOR LIBDIR MANDIR VERSION
# (LIBDIR and MANDIR relative to the prefix, as the build was configured).
set -euo pipefail

build=$1 cxx=$2 generator=$3 libdir=$4 mandir=$5 version=$6
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/planfilter-installed-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# Nothing but the installed tree's own run paths may find its libraries.
unset LD_LIBRARY_PATH PKG_CONFIG_LIBDIR
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
warnings=(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)

fail() {
  echo "installed_tree: $*" >&2
  exit 1
}
# Runs a step quietly, showing its output only when it fails.
step() {
  local what=$1
  shift
  "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "$what failed: $*"; }
}

step "installing" cmake --install "$build" --prefix "$prefix"

for file in bin/planfilter "$mandir/man1/planfilter.1" include/planfilter/host_interface.h \
    include/planfilter/host/engine/filter_library.h include/planfilter/host/document/read_document.h \
    include/planfilter/read_plan.h include/planfilter/exit_codes.h "$libdir/libplanreader.so" \
    "$libdir/pkgconfig/planfilter.pc" "$libdir/cmake/planfilter/planfilterConfig.cmake" \
    "$libdir/cmake/planfilter/planfilterConfigVersion.cmake"; do
  [[ -f $prefix/$file ]] || fail "$file is not installed"
done
# The installed programs and libraries find each other from where they are,
# never through the build tree.
for binary in "$prefix"/bin/planfilter "$prefix/$libdir"/lib*.so.*.*; do
  if readelf -d "$binary" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$binary keeps a run path into the build tree"
  fi
done

# The tool reads the plan it writes, with the filter installed beside it.
step "writing the example plan" "$prefix/bin/planfilter" --write-example "$work/example.mpp"
"$prefix/bin/planfilter" "$work/example.mpp" >"$work/example.json" || fail "the installed tool could not read its example plan"
for section in Summary Tasks; do
  grep -Eq "\"name\": *\"$section\"" "$work/example.json" || fail "the installed tool wrote no $section section"
done

# The man page is of this version, and renders without a warning where groff
# is there to say.
grep -q "^\.TH PLANFILTER 1 .* \"planfilter $version\"" "$prefix/$mandir/man1/planfilter.1" ||
  fail "the man page's title line does not name planfilter $version"
if command -v groff >/dev/null; then
  groff -man -Tutf8 -ww "$prefix/$mandir/man1/planfilter.1" >/dev/null 2>"$work/groff.log"
  [[ ! -s $work/groff.log ]] || { cat "$work/groff.log" >&2; fail "the man page renders with warnings"; }
else
  echo "installed_tree: groff is not installed; the man page is not rendered"
fi

[[ $(pkg-config --modversion planfilter) == "$version" ]] || fail "planfilter.pc has not version $version"
read -r -a cflags <<<"$(pkg-config --cflags planfilter)"
read -r -a libs <<<"$(pkg-config --libs planfilter)"
filter=$(pkg-config --variable=filter planfilter)
[[ -f $filter ]] || fail "planfilter.pc names the filter $filter, which is not there"

# Every installed header, and whatever it includes, is found from the
# installed include folders alone: none reaches into the source tree or
# needs libgsf's headers.
(cd "$prefix/include/planfilter" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') >"$work/all_headers.cpp"
step "compiling every installed header" "$cxx" -std=c++20 "${warnings[@]}" "${cflags[@]}" -fsyntax-only "$work/all_headers.cpp"

# Builds the program NAME of DIR (NAME.cpp, and the CMakeLists.txt beside
# it) with pkg-config and with find_package, runs both builds on the example
# plan and checks that they print the tasks' count, and the same. Further
# arguments go to the pkg-config build.
build_both_ways() {
  local name=$1 dir=$2
  shift 2
  step "building $name with pkg-config" "$cxx" -std=c++20 "${warnings[@]}" "${cflags[@]}" "$@" \
    "$dir/$name.cpp" -o "$work/$name-pkg-config" "${libs[@]}" "-Wl,-rpath,$prefix/$libdir"
  step "configuring $name with CMake" cmake -S "$dir" -B "$work/$name-build" -G "$generator" \
    "-DCMAKE_CXX_COMPILER=$cxx" "-DCMAKE_PREFIX_PATH=$prefix" -DCMAKE_CXX_FLAGS=-Werror
  step "building $name with CMake" cmake --build "$work/$name-build"
  "$work/$name-pkg-config" "$work/example.mpp" >"$work/$name-pkg-config.out" ||
    fail "$name built with pkg-config failed"
  "$work/$name-build/$name" "$work/example.mpp" >"$work/$name-cmake.out" || fail "$name built with CMake failed"
  for out in pkg-config cmake; do
    grep -Eqx 'Tasks [1-9][0-9]*' "$work/$name-$out.out" || {
      cat "$work/$name-$out.out" >&2
      fail "$name built with $out did not print the tasks"
    }
  done
  cmp -s "$work/$name-pkg-config.out" "$work/$name-cmake.out" || fail "the two builds of $name read the plan differently"
}

# The consumer of the host layer, and the reading API's example.
build_both_ways consumer "$here" "-DCONSUMER_FILTER_PATH=\"$filter\""
grep -qx 'Summary 1' "$work/consumer-cmake.out" || fail "the consumer did not print the Summary record"
build_both_ways plan_summary "$(cd "$here/../../examples" && pwd)"
grep -q '^first task ' "$work/plan_summary-cmake.out" || fail "the example did not stream the first task"
# A file that is no plan gets the tool's exit code.
code=0
"$work/plan_summary-build/plan_summary" "$here/consumer.cpp" >/dev/null 2>&1 || code=$?
[[ $code == 4 ]] || fail "the example exited with $code for a file that is no plan, not 4"
echo "installed_tree: the tree installed in a temporary prefix works:"
cat "$work/consumer-cmake.out" "$work/plan_summary-cmake.out"
