# planfilter.records: a section's records as the JSON lines view writes
# them, handed on while the filter reads, and a reading that ends when the
# iterator is closed or dropped.
import datetime
import gc
import json

import pytest

import planfilter
from conftest import as_json, plan_files, run_tool


def tool_records(path, section):
    """The tool's JSON lines of the section's records, without their "section" key."""
    run = run_tool("-f", "jsonl", "--section", section, path)
    assert run.returncode == 0, run.stderr
    lines = [json.loads(line) for line in run.stdout.decode().splitlines()]
    records = [line for line in lines if "section" in line]
    for record in records:
        del record["section"]
    return records


def expect_records_as_tool(path):
    for section in planfilter.read(path)["sections"]:
        records = list(planfilter.records(path, section["name"]))
        assert as_json(records) == tool_records(path, section["name"]), (path, section["name"])
        # The keys keep the catalogue's order.
        if records:
            assert len(records[0]) == len(section["fields"])


def test_records_of_the_real_plans_are_the_tools(shared_plans):
    readable = [p for p in plan_files(shared_plans) if run_tool(p).returncode == 0]
    assert readable
    for path in readable:
        expect_records_as_tool(path)


def test_records_of_the_fixture_plans_are_the_tools(fixture_plans):
    readable = [p for p in fixture_plans if run_tool(p).returncode == 0]
    for path in readable:
        expect_records_as_tool(path)


def test_records_are_the_values_read_gives(example_plan):
    document = planfilter.read(example_plan)
    tasks = next(s for s in document["sections"] if s["name"] == "Tasks")
    records = list(planfilter.records(example_plan, "Tasks"))
    assert [list(r.values()) for r in records] == tasks["records"]
    assert records[1]["Start"] == datetime.date(2024, 1, 15) and records[1]["Duration"] == 40.0
    assert records[1]["Task Name"] == "Design" and records[1]["Critical"] is False
    assert records[1]["Baseline Start"] is None


def test_a_section_is_named_in_any_case(example_plan):
    tasks = list(planfilter.records(example_plan, "Tasks"))
    assert tasks
    assert list(planfilter.records(example_plan, "tASKS")) == tasks


def test_a_section_the_plan_lacks_is_a_value_error(example_plan):
    records = planfilter.records(example_plan, "Calendars")
    with pytest.raises(ValueError, match="no section named 'Calendars'"):
        next(records)


def test_the_first_record_comes_before_the_file_is_read(long_plan):
    everything = list(planfilter.records(long_plan, "Resources"))
    assert len(everything) > 100
    records = planfilter.records(long_plan, "Resources", buffer=1)
    assert next(records) == everything[0]
    # The reader waits on the full queue: one record taken, one queued, at
    # most one more on its way.
    assert records.handed_on <= 3
    records.close()
    assert records.cancelled
    assert records.handed_on <= 3
    with pytest.raises(StopIteration):
        next(records)


def test_a_reading_read_to_its_end_is_not_cancelled(long_plan):
    records = planfilter.records(long_plan, "Resources", buffer=1)
    assert sum(1 for _ in records) == records.handed_on
    assert not records.cancelled


def test_dropping_the_iterator_ends_the_reading(long_plan):
    records = planfilter.records(long_plan, "Resources", buffer=1)
    next(records)
    stream = records._stream
    del records
    gc.collect()
    # The reading thread has been joined: its outcome is there, a cancelled one.
    assert stream.ended
    assert stream.outcome["timed_out"]


def test_leaving_a_with_block_ends_the_reading(long_plan):
    with planfilter.records(long_plan, "Resources", buffer=4) as records:
        for _ in zip(range(2), records):
            pass
    assert records.cancelled


def process_threads():
    with open("/proc/self/status") as status:
        return int(next(line for line in status if line.startswith("Threads:")).split()[1])


def test_many_readings_dropped_early_leave_no_thread_behind(long_plan):
    before = process_threads()
    for _ in range(50):
        records = planfilter.records(long_plan, "Resources", buffer=1)
        next(records)
        records.close()
    assert process_threads() == before
