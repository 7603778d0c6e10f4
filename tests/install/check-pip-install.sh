#!/usr/bin/env bash
# Installs the Python package with pip from a fresh copy of the source tree,
# as a user of a checkout would, with nothing downloaded:
#   pip install --no-build-isolation --target DIR .
# and imports it from DIR with nothing of the build tree on the way.
#
# check-pip-install.sh SOURCE_DIR PYTHON VERSION TOOL (TOOL writes the plan read)
set -euo pipefail

source=$1 python=$2 version=$3 tool=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/planfilter-pip-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "pip_install: $*" >&2
  exit 1
}

# What a fresh clone holds: the tracked files, and new ones not ignored
# (outside a checkout, the tree without its build folders).
mkdir "$work/clone"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source" ls-files -z --cached --others --exclude-standard | (cd "$source" && xargs -0 tar -cf - --no-recursion) | tar -xf - -C "$work/clone"
else
  tar -cf - -C "$source" --exclude='./build*' . | tar -xf - -C "$work/clone"
fi

plan=$work/example.mpp
"$tool" --write-example "$plan" >/dev/null || fail "$tool could not write the example plan"

unset LD_LIBRARY_PATH PYTHONPATH
"$python" -m pip install --no-build-isolation --no-deps --no-cache-dir --disable-pip-version-check \
  --root-user-action=ignore --target "$work/target" "$work/clone" >"$work/pip.log" 2>&1 ||
  { cat "$work/pip.log" >&2; fail "pip install failed"; }

cd "$work"
script='import planfilter, sys
d = planfilter.read(sys.argv[1])
print(planfilter.__version__, planfilter.__file__, len(d["sections"]))'
read -r got location sections < <(PYTHONPATH=$work/target "$python" -c "$script" "$plan") ||
  fail "the package installed by pip does not import or read $plan"
[[ $got == "$version" ]] || fail "planfilter.__version__ is $got, not $version"
[[ $location == "$work/target/"* ]] || fail "planfilter was imported from $location, not from the pip target"
[[ $sections == 4 ]] || fail "the installed package read $sections sections of $plan, not 4"
for binary in "$work"/target/planfilter/*.so*; do
  if readelf -d "$binary" | grep -E 'R(UN)?PATH' | grep -qF "$work/clone"; then
    fail "$binary keeps a run path into the build folder"
  fi
done
echo "pip_install: planfilter $got installed by pip reads $plan"
