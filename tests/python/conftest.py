# The package's tests: the tools they compare it with and the plans they read.
#
# PLANFILTER_TOOL, PLANFILTER_FIXTURE_FILES, PLANFILTER_BUILD_DIR,
# PLANFILTER_SHARED_PLANS, PLANFILTER_STALLING_FILTER: set by CTest
# (python/CMakeLists.txt); run by hand, the build tree is ../../build.
import json
import os
import pathlib
import subprocess

import pytest

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(os.environ.get("PLANFILTER_BUILD_DIR", HERE.parent.parent / "build"))
TOOL = os.environ.get("PLANFILTER_TOOL", str(BUILD / "bin" / "planfilter"))
FIXTURE_FILES = os.environ.get("PLANFILTER_FIXTURE_FILES", str(BUILD / "bin" / "plan_fixture_files"))
STALLING_FILTER = os.environ.get("PLANFILTER_STALLING_FILTER", str(BUILD / "tests" / "libstalling_filter.so"))
SHARED_PLANS = pathlib.Path(os.environ.get("PLANFILTER_SHARED_PLANS", HERE.parent.parent.parent / "shared" / "plans"))


def run_tool(*args):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True)


def tool_json(path):
    run = run_tool("-f", "json", path)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def as_json(value):
    """A value that the package gives as Python (a date, a list or dict of
    values) as the tool's JSON view writes it, for comparing the two."""
    import datetime

    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, list):
        return [as_json(v) for v in value]
    if isinstance(value, dict):
        return {k: as_json(v) for k, v in value.items()}
    return value


def plan_files(folder):
    return sorted(p for p in pathlib.Path(folder).rglob("*") if p.suffix.lower() in (".mpp", ".mpt") and p.is_file())


@pytest.fixture(scope="session")
def shared_plans():
    """The real plan files; the tests that read them skip without them."""
    if not SHARED_PLANS.is_dir():
        pytest.skip(f"no real plans at {SHARED_PLANS}")
    return SHARED_PLANS


@pytest.fixture(scope="session")
def fixture_dir(tmp_path_factory):
    """The fixtures' corpus of plan files (plan_fixture_files)."""
    folder = tmp_path_factory.mktemp("fixture-plans")
    subprocess.run([FIXTURE_FILES, str(folder)], check=True, capture_output=True)
    (folder / "LIST").unlink()
    return folder


@pytest.fixture(scope="session")
def fixture_plans(fixture_dir):
    """The corpus without its hostile plans: a plan of every generation and kind."""
    return [p for p in plan_files(fixture_dir) if not p.name.startswith("hostile-")]


@pytest.fixture(scope="session")
def example_plan(fixture_dir):
    return fixture_dir / "example.mpp"


@pytest.fixture(scope="session")
def long_plan(fixture_dir):
    """A plan with a section of many records: the legacy plan with 299 resources."""
    return fixture_dir / "legacy-resources.mpp"


@pytest.fixture(scope="session")
def bad_files(tmp_path_factory, example_plan):
    """Files that are no plans: text under a plan's name, and the example
    plan cut to a third, whose compound document cannot be made out."""
    folder = tmp_path_factory.mktemp("bad-files")
    (folder / "notes.mpp").write_bytes(b"a" * 2000)
    data = example_plan.read_bytes()
    (folder / "truncated.mpp").write_bytes(data[: len(data) // 3])
    return folder
