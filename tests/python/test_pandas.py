# planfilter.to_pandas: a frame per section whose columns hold the JSON
# view's values in the dtype of their field's kind.
import math

import numpy as np
import pandas as pd
import pytest

import planfilter
from conftest import plan_files, run_tool

NO_VALUE = ("", "NA")


def cell_matches(cell, value, dtype):
    """The frame's cell is the record's value (the JSON view's) in the column's dtype."""
    if pd.api.types.is_datetime64_dtype(dtype):
        if pd.isna(cell):
            return value in NO_VALUE
        return cell.strftime("%Y-%m-%dT%H:%M:%S") == value
    if dtype == np.float64:
        if math.isnan(cell):
            return value in NO_VALUE or value is None
        return not isinstance(value, str) and cell == value
    if dtype == np.int64:
        return not isinstance(value, str) and cell == value
    return type(cell) is type(value) and cell == value


def expect_frames_of_records(path):
    document = planfilter.read(path)
    frames = planfilter.to_pandas(path)
    assert list(frames) == [s["name"] for s in document["sections"]], path
    for section, (name, frame) in zip(document["sections"], frames.items()):
        records = list(planfilter.records(path, name))
        assert frame.shape == (len(section["records"]), len(section["fields"])), (path, name)
        if records:
            assert list(frame.columns) == list(records[0]), (path, name)
        for key in frame.columns:
            column = frame[key]
            assert column.dtype in (np.int64, np.float64, np.dtype("datetime64[ns]"), object), (path, key)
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


def test_dtypes_follow_the_kinds_of_the_fields(example_plan):
    tasks = planfilter.to_pandas(example_plan)["Tasks"]
    # Dates, whole numbers, quantities and texts.
    assert tasks["Start"].dtype == np.dtype("datetime64[ns]")
    assert tasks["Start"][1] == pd.Timestamp("2024-01-15")
    assert tasks["ID"].dtype == np.int64
    assert tasks["ID"].tolist() == list(range(len(tasks)))
    assert tasks["Duration"].dtype == object and tasks["Duration"][1] == "40 hrs"
    assert tasks["Task Name"].str.strip().tolist()[:3] == ["Example plan", "Design", "Sketches"]
    # A cost that some tasks leave without a value is a float, NaN for them.
    budget = tasks["Budget Cost"]
    assert budget.dtype == np.float64 and budget[0] == 0 and budget[1:].isna().all()


def test_dates_without_a_value_are_nat(shared_plans):
    # The 2000 generation's sample writes "NA" for the dates a task lacks.
    frames = planfilter.to_pandas(shared_plans / "misc" / "sample.mpp")
    records = list(planfilter.records(shared_plans / "misc" / "sample.mpp", "Tasks"))
    dated = [key for key, dtype in frames["Tasks"].dtypes.items() if dtype == np.dtype("datetime64[ns]")]
    missing = [(key, i) for key in dated for i, record in enumerate(records) if record[key] in NO_VALUE]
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
