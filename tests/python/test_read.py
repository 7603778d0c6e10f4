# planfilter.read: the tool's JSON as Python objects, its refusals as
# exceptions, and readings on threads that run in parallel.
import concurrent.futures
import os
import subprocess

import pytest

import planfilter
import datetime

from conftest import STALLING_FILTER, as_json, plan_files, run_tool, tool_json


def expect_same_as_tool(path):
    """read(path) is what json.loads makes of the tool's output, or the
    tool's refusal of it, with the same exit code and reason; its dates as
    datetime.date."""
    run = run_tool("-f", "json", path)
    if run.returncode == 0:
        assert as_json(planfilter.read(path)) == tool_json(path), path
        return
    with pytest.raises(planfilter.PlanfilterError) as caught:
        planfilter.read(path)
    assert caught.value.exit_code == run.returncode, path
    assert run.stderr.decode().strip() == f"planfilter: {path}: {caught.value.reason}"


def test_reads_the_real_plans_as_the_tool(shared_plans):
    plans = plan_files(shared_plans)
    assert plans
    for path in plans:
        expect_same_as_tool(path)


def test_reads_the_fixture_plans_as_the_tool(fixture_plans):
    for path in fixture_plans:
        expect_same_as_tool(path)


# The Python types of each value type's values; a value its type cannot read
# (a priority written as a word) stays a string.
PYTHON_TYPES = {
    "date": (datetime.date,),
    "flag": (bool,),
    "integer": (int, str),
    "text": (str, int, float),
    **{t: (float,) for t in ("hours", "cost", "percent", "units", "rate", "number")},
}


def test_values_are_python_values_of_their_fields_types(shared_plans):
    for path in plan_files(shared_plans):
        if run_tool(path).returncode != 0:
            continue
        for section in planfilter.read(path)["sections"]:
            for f, field in enumerate(section["fields"]):
                allowed = PYTHON_TYPES[field["value"]]
                for record in section["records"]:
                    value = record[f]
                    assert value is None or (type(value) in allowed), (path, section["name"], field, value)


def test_reads_a_path_object_and_names_the_file_as_the_tool(example_plan):
    document = planfilter.read(example_plan)
    assert document["file"] == "example.mpp"
    assert [s["name"] for s in document["sections"]] == ["Summary", "Tasks", "Resources", "Assignments"]


# Each kind of failure, its exception class, what else it is, and the
# tool's reason for it.
FAILURES = [
    ("missing", planfilter.PlanNotFound, FileNotFoundError, "No such file or directory"),
    ("folder", planfilter.NotAPlan, planfilter.PlanfilterError, "not a plan file"),
    ("text", planfilter.NotAPlan, planfilter.PlanfilterError, "not a plan file"),
    ("truncated", planfilter.DamagedPlan, planfilter.NotAPlan, "a damaged or truncated compound document"),
    ("locked", planfilter.PasswordProtected, planfilter.PlanfilterError, "the plan is password-protected"),
    ("no properties", planfilter.BadProperties, planfilter.PlanfilterError, "summary properties"),
    ("stalling filter", planfilter.FilterFailure, planfilter.PlanfilterError, "emitted no break"),
    ("id the filter lacks", planfilter.UnsupportedFileId, ValueError, "is not one the filter reads"),
    ("no such filter", planfilter.FilterFailure, planfilter.PlanfilterError, "cannot load the filter"),
    ("memory ceiling", planfilter.OutOfMemory, MemoryError, "needed more memory"),
]


def failing_call(kind, fixture_dir, bad_files, tmp_path):
    """The reading of each kind of failure, as (path, keywords)."""
    return {
        "missing": (tmp_path / "missing.mpp", {}),
        "folder": (tmp_path, {}),
        "text": (bad_files / "notes.mpp", {}),
        "truncated": (bad_files / "truncated.mpp", {}),
        "locked": (fixture_dir / "security3-1228.mpp", {}),
        "no properties": (fixture_dir / "nosummary-1228.mpp", {}),
        "stalling filter": (fixture_dir / "tasks-1224.mpp", {"filter": STALLING_FILTER}),
        "id the filter lacks": (fixture_dir / "tasks-1228.mpp", {"filter": STALLING_FILTER}),
        "no such filter": (fixture_dir / "example.mpp", {"filter": tmp_path / "libnone.so"}),
        "memory ceiling": (fixture_dir / "example.mpp", {"max_memory": 1}),
    }[kind]


@pytest.mark.parametrize("kind,cls,also,reason", FAILURES, ids=[f[0] for f in FAILURES])
def test_each_failure_is_its_own_exception(kind, cls, also, reason, fixture_dir, bad_files, tmp_path):
    if kind in ("stalling filter", "id the filter lacks") and not os.path.exists(STALLING_FILTER):
        pytest.skip(f"no stand-in filter at {STALLING_FILTER}")
    path, keywords = failing_call(kind, fixture_dir, bad_files, tmp_path)
    for call in (planfilter.read, planfilter.to_pandas, lambda p, **k: list(planfilter.records(p, "Tasks", **k))):
        with pytest.raises(cls) as caught:
            call(path, **keywords)
        error = caught.value
        assert isinstance(error, also) and isinstance(error, planfilter.PlanfilterError)
        assert reason in error.reason
        assert str(error) == f"{path}: {error.reason}"
        assert error.path == str(path)


def test_the_reasons_are_the_tools(fixture_dir, bad_files, tmp_path):
    # Without keywords the tool can be asked the same; its line is "planfilter: PATH: REASON".
    for kind in ("missing", "text", "truncated", "locked", "no properties"):
        path, _ = failing_call(kind, fixture_dir, bad_files, tmp_path)
        run = run_tool(path)
        with pytest.raises(planfilter.PlanfilterError) as caught:
            planfilter.read(path)
        assert run.returncode == caught.value.exit_code
        assert run.stderr.decode() == f"planfilter: {path}: {caught.value.reason}\n"


def read_on_threads(paths, threads):
    def outcome(path):
        try:
            return planfilter.read(path)
        except planfilter.PlanfilterError as error:
            return type(error), error.reason

    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        return list(pool.map(outcome, paths))


def test_threads_read_as_one_by_one_the_real_plans(shared_plans):
    paths = plan_files(shared_plans)
    assert read_on_threads(paths, 6) == read_on_threads(paths, 1)


def test_threads_read_as_one_by_one_the_fixture_plans(fixture_dir):
    # The hostile plans too: their warnings and refusals as well as their records.
    paths = plan_files(fixture_dir)[::3]
    assert read_on_threads(paths, 6) == read_on_threads(paths, 1)


def test_leaves_the_cycle_collector_as_it_found_it(example_plan, tmp_path):
    # The collector is held off while a document's values are made, and put
    # back as it was, also when the reading fails or threads overlap.
    import gc

    not_a_plan = tmp_path / "not-a-plan.mpp"
    not_a_plan.write_bytes(b"not a compound document")
    assert gc.isenabled()
    planfilter.read(example_plan)
    planfilter.to_pandas(example_plan)
    with pytest.raises(planfilter.NotAPlan):
        planfilter.read(not_a_plan)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        list(pool.map(planfilter.read, [example_plan] * 16))
    assert gc.isenabled()
    gc.disable()
    try:
        planfilter.read(example_plan)
        assert not gc.isenabled()
    finally:
        gc.enable()


def test_a_damaged_directory_is_a_warning_and_nothing_reaches_stderr(fixture_dir, capfd):
    # libgsf's own message about the entry and the host's word for it are
    # the document's warnings; standard error stays empty, on threads too.
    paths = sorted(fixture_dir.glob("hostile-directory-task-storage-*.mpp"))
    assert paths
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        documents = list(pool.map(planfilter.read, paths * 4))
    lost = [d for d in documents if any("TBkndTask" in w["message"] for w in d["warnings"])]
    assert lost and all(w["code"] == 1029 for d in lost for w in d["warnings"] if "TBkndTask" in w["message"])
    assert capfd.readouterr().err == ""


SYNTHETIC_PLAN = os.environ.get("PLANFILTER_SYNTHETIC_PLAN", "")


def test_the_memory_ceiling_bounds_what_read_keeps(tmp_path):
    # A plan of 2 000 tasks streams through the tool within 8 MiB, but its
    # whole JSON, which read() keeps, does not fit: the ceiling counts it.
    if not os.path.exists(SYNTHETIC_PLAN):
        pytest.skip(f"no synthetic plan writer at {SYNTHETIC_PLAN!r} (a build with benchmarks has one)")
    plan = tmp_path / "tasks-2000.mpp"
    subprocess.run([SYNTHETIC_PLAN, "1228", "2000", str(plan)], check=True, capture_output=True)
    assert run_tool("--max-memory", "8M", "-o", tmp_path / "streamed.json", plan).returncode == 0
    with pytest.raises(planfilter.OutOfMemory):
        planfilter.read(plan, max_memory=8 << 20)
    assert len(planfilter.read(plan)["sections"]) == 4
