#!/usr/bin/env bash
# Installs the Debian packages a build needs, when any is missing.
#
#   scripts/install-deps.sh NEED...
#
#   base       cmake, Ninja, g++, pkg-config, libgsf, CLI11: the filter, the
#              host layer and the tool
#   tests      GoogleTest, for the test suite, and libxml2, with which the
#              conformance tests read the real plans' XML exports
#   bench      Google Benchmark, for the benchmarks
#   sanitize   clang and its runtime, for the sanitizer build
#   fuzz       clang, its runtime and LLVM, for the fuzzer
#   memcheck   valgrind, for scripts/memcheck.sh
#   browser    Chromium, xmllint and the W3C DTDs, for the HTML page's browser
#              test (tests/html)
#   python     pybind11, Python 3's headers, pandas, Dask's distributed
#              scheduler, pytest, and pip with setuptools, for the Python package and its tests
#
# With no NEED, "base tests bench". Without apt-get and dpkg it installs
# nothing: it says in one line what to install, and fails only when a tool
# the build needs is not to be found.
set -euo pipefail

[ "$#" -gt 0 ] || set -- base tests bench
packages=()
for need in "$@"; do
  case "$need" in
    base) packages+=(cmake ninja-build g++ pkg-config libgsf-1-dev libcli11-dev) ;;
    tests) packages+=(libgtest-dev libxml2-dev) ;;
    bench) packages+=(libbenchmark-dev) ;;
    sanitize) packages+=(clang libclang-rt-14-dev) ;;
    fuzz) packages+=(clang libclang-rt-14-dev llvm) ;;
    memcheck) packages+=(valgrind) ;;
    browser) packages+=(chromium libxml2-utils w3c-sgml-lib) ;;
    python) packages+=(pybind11-dev python3-dev python3-pandas python3-distributed python3-pytest python3-pip python3-setuptools python3-wheel) ;;
    *)
      echo "install-deps.sh: unknown need '$need' (base, tests, bench, sanitize, fuzz, memcheck, browser, python)" >&2
      exit 2
      ;;
  esac
done
# Each package once, in the order first asked for.
declare -A seen=()
wanted=()
for package in "${packages[@]}"; do
  [ -n "${seen[$package]:-}" ] && continue
  seen[$package]=1
  wanted+=("$package")
done

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps.sh: no apt-get here; install the equivalents of: ${wanted[*]}" >&2
  # What can be checked without a package manager: the programs.
  missing=()
  for program in cmake ninja pkg-config; do
    command -v "$program" >/dev/null 2>&1 || missing+=("$program")
  done
  [ -n "${seen[clang]:-}" ] && ! command -v clang++ >/dev/null 2>&1 && missing+=(clang++)
  [ -n "${seen[valgrind]:-}" ] && ! command -v valgrind >/dev/null 2>&1 && missing+=(valgrind)
  command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || missing+=(g++)
  if command -v pkg-config >/dev/null 2>&1; then
    pkg-config --exists libgsf-1 || missing+=(libgsf-1)
    pkg-config --exists CLI11 || missing+=(CLI11)
    [ -n "${seen[libgtest-dev]:-}" ] && ! pkg-config --exists gtest && missing+=(gtest)
    [ -n "${seen[libxml2-dev]:-}" ] && ! pkg-config --exists libxml-2.0 && missing+=(libxml-2.0)
    [ -n "${seen[libbenchmark-dev]:-}" ] && ! pkg-config --exists benchmark && missing+=(benchmark)
  fi
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "install-deps.sh: missing: ${missing[*]}" >&2
    exit 1
  fi
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
