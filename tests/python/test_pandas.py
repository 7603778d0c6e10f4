# planfilter.to_pandas: a frame per section whose columns hold the typed
# values in the dtype of their field's value type.
import math

import numpy as np
import pandas as pd
import pytest

import planfilter
from conftest import plan_files, run_tool

# The dtype of each value type, whatever the values.
DTYPES = {
    "date": np.dtype("datetime64[ns]"),
    "flag": pd.BooleanDtype(),
    "integer": pd.Int64Dtype(),
    "text": pd.StringDtype(),
    **{t: np.dtype(np.float64) for t in ("hours", "cost", "percent", "units", "rate", "number")},
}


def cell_matches(cell, value, dtype):
    """The frame's cell is the record's value (as records() gives it) in the column's dtype."""
    if pd.isna(cell):
        # No value, or one its type cannot read (a priority written as a word).
        return value is None or (isinstance(value, str) and dtype != pd.StringDtype())
    if dtype == np.dtype("datetime64[ns]"):
        return cell.date() == value
    if dtype == pd.StringDtype():
        return cell == str(value)
    return cell == value and type(value) is not str


def expect_frames_of_records(path):
    document = planfilter.read(path)
    frames = planfilter.to_pandas(path)
    assert list(frames) == [s["name"] for s in document["sections"]], path
    for section, (name, frame) in zip(document["sections"], frames.items()):
        records = list(planfilter.records(path, name))
        assert frame.shape == (len(section["records"]), len(section["fields"])), (path, name)
        if records:
            assert list(frame.columns) == list(records[0]), (path, name)
        for key, field in zip(frame.columns, section["fields"]):
            column = frame[key]
            assert column.dtype == DTYPES[field["value"]], (path, key)
            for cell, record in zip(column, records):
                assert cell_matches(cell, record[key], column.dtype), (path, name, key, cell, record[key])


def test_frames_of_the_real_plans_hold_their_records(shared_plans):
    readable = [p for p in plan_files(shared_plans) if run_tool(p).returncode == 0]
    assert readable
    for path in readable:
        expect_frames_of_records(path)


def test_frames_of_the_fixture_plans_hold_their_records(fixture_plans):
    for path in [p for p in fixture_plans if run_tool(p).returncode == 0]:
        expect_frames_of_records(path)


def test_dtypes_follow_the_types_of_the_fields(example_plan):
    tasks = planfilter.to_pandas(example_plan)["Tasks"]
    assert tasks["Start"].dtype == np.dtype("datetime64[ns]")
    assert tasks["Start"][1] == pd.Timestamp("2024-01-15")
    # A one-day task starts and finishes on its day.
    assert ((tasks["Finish"] - tasks["Start"]).dt.days >= 0).all()
    assert tasks["ID"].dtype == pd.Int64Dtype()
    assert tasks["ID"].tolist() == list(range(len(tasks)))
    assert tasks["Duration"].dtype == np.float64 and tasks["Duration"][1] == 40.0
    assert tasks["Critical"].dtype == pd.BooleanDtype()
    assert tasks["Task Name"].dtype == pd.StringDtype()
    assert tasks["Task Name"].tolist()[:3] == ["Example plan", "Design", "Sketches"]
    # A cost that some tasks leave without a value is NaN for them.
    budget = tasks["Budget Cost"]
    assert budget.dtype == np.float64 and budget[0] == 0 and budget[1:].isna().all()
    assert tasks["Baseline Start"].isna().all()


def test_every_plan_of_a_generation_has_the_same_dtypes(shared_plans):
    # The plans of a generation hold different values in their fields: the
    # dtypes are their fields' all the same.
    by_generation = {}
    for path in plan_files(shared_plans):
        if run_tool(path).returncode != 0:
            continue
        generation = planfilter.read(path)["format"]["id"]
        dtypes = {name: dict(frame.dtypes) for name, frame in planfilter.to_pandas(path).items()}
        by_generation.setdefault(generation, []).append((path, dtypes))
    assert any(len(plans) > 1 for plans in by_generation.values())
    for plans in by_generation.values():
        first_path, first = plans[0]
        for path, dtypes in plans[1:]:
            # (The summary's headings differ by the version that saved the plan.)
            for name in first.keys() & dtypes.keys():
                for key in first[name].keys() & dtypes[name].keys():
                    assert dtypes[name][key] == first[name][key], (first_path, path, name, key)


def test_populated_keeps_the_columns_that_hold_a_value(shared_plans):
    path = shared_plans / "task-dates" / "task-dates-project2010-mpp14.mpp"
    every = planfilter.to_pandas(path)
    populated = planfilter.to_pandas(path, populated=True)
    for name, frame in every.items():
        kept = [key for key in frame.columns if frame[key].notna().any()]
        assert list(populated[name].columns) == kept, name
        assert len(populated[name]) == len(frame)
    assert len(populated["Tasks"].columns) < len(every["Tasks"].columns)


def test_dates_without_a_value_are_nat(shared_plans):
    # The 2000 generation's sample writes "NA" for the dates a task lacks.
    frames = planfilter.to_pandas(shared_plans / "misc" / "sample.mpp")
    records = list(planfilter.records(shared_plans / "misc" / "sample.mpp", "Tasks"))
    dated = [key for key, dtype in frames["Tasks"].dtypes.items() if dtype == np.dtype("datetime64[ns]")]
    missing = [(key, i) for key in dated for i, record in enumerate(records) if record[key] is None]
    if not missing:
        pytest.skip("the sample has no task without a date")
    for key, i in missing:
        assert pd.isna(frames["Tasks"][key][i])


def test_a_section_without_records_is_an_empty_frame_with_its_columns(fixture_plans):
    for path in [p for p in fixture_plans if run_tool(p).returncode == 0]:
        document = planfilter.read(path)
        empty = [s for s in document["sections"] if not s["records"]]
        if empty:
            frame = planfilter.to_pandas(path)[empty[0]["name"]]
            assert frame.shape == (0, len(empty[0]["fields"]))
            return
    pytest.fail("no fixture plan has a section without records")
