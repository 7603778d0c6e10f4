# Typed values against the application's own XML exports of the same plans
# (a date, a duration or work, a cost, a flag and a value that is none, per
# section), and the typed views as standard parsers read them.
import csv
import datetime
import io
import json
import re
import xml.etree.ElementTree as ET

import pytest

import planfilter
from conftest import plan_files, run_tool

NS = {"p": "http://schemas.microsoft.com/project"}


def hours(duration):
    """An XML duration (PT8H30M0S) in hours."""
    match = re.fullmatch(r"-?PT(\d+)H(\d+)M(\d+(?:\.\d+)?)S", duration)
    assert match, duration
    h, m, s = match.groups()
    sign = -1 if duration.startswith("-") else 1
    return sign * (int(h) + int(m) / 60 + float(s) / 3600)


def day(date_time):
    return datetime.date.fromisoformat(date_time[:10])


def flag(text):
    return text == "1"


# For each section, the checks by field: (field, XML element, reading).
CHECKS = {
    "Tasks": ("Task", [("Start", "Start", day), ("Duration", "Duration", hours),
                       ("Cost", "Cost", lambda c: float(c) / 100), ("Milestone", "Milestone", flag),
                       ("Actual Start", "ActualStart", day)]),
    "Resources": ("Resource", [("Work", "Work", hours), ("Cost", "Cost", lambda c: float(c) / 100),
                               ("Can Level", "CanLevel", flag), ("Email Address", "EmailAddress", str)]),
    "Assignments": ("Assignment", [("Start", "Start", day), ("Work", "Work", hours),
                                   ("Cost", "Cost", lambda c: float(c) / 100), ("Confirmed", "Confirmed", flag),
                                   ("Actual Start", "ActualStart", day)]),
}
# The fields whose absence from the export means no value.
NONE_WHEN_ABSENT = ("Actual Start", "Email Address")
# The assignment's unique id carries a bit above the id that tells the
# generation (0x100000 or 0x200000).
UNIQUE_ID_MASK = 0xFFFFF

# What the records hold and the exports do not, whichever reading: (plan name
# prefix, section, field) and why. Each must still be seen.
SUMMED_COST = "the resource records hold no cost: the application sums it from the assignments"
KNOWN_DIFFERENCES = {
    ("assignment-text-", "Resources", "Work"):
        "some resource records of the 2013 and later versions hold no work: the application sums it from the assignments",
    ("mpp9assignmentcustom", "Resources", "Cost"): SUMMED_COST,
    ("mpp12assignmentcustom", "Resources", "Cost"): SUMMED_COST,
    ("mpp14assignmentcustom", "Resources", "Cost"): SUMMED_COST,
    # The assignments' own values, read alike whatever the reading.
    ("mpp12duration", "Assignments", "Work"): "the export gives no work where the record shows the task's",
    ("mpp14duration", "Assignments", "Work"): "the export gives no work where the record shows the task's",
    ("task-links-project2007-mpp12", "Assignments", "Work"): "the export gives no work where the record shows some",
    ("task-text-project2007-mpp12", "Assignments", "Work"): "the export gives no work where the record shows some",
}


def known_difference(plan, section, field):
    return next((key for key in KNOWN_DIFFERENCES
                 if plan.name.startswith(key[0]) and key[1:] == (section, field)), None)


def exported_pairs(shared_plans):
    """(plan, its XML export): the plans of the block-table generations beside
    the export of the version that saved them."""
    pairs = []
    for plan in plan_files(shared_plans):
        if plan.name.startswith("X") or "mpp8" in plan.name or "from" in plan.name:
            continue
        if plan.parent.name == "feature-plans":
            export = plan.parent / ("mspdi" + re.sub(r"^mpp\d+", "", plan.stem) + ".xml")
        else:
            export = plan.parent / (re.sub(r"-mpp\d+$", "", plan.stem) + "-mspdi.xml")
        if export.exists():
            pairs.append((plan, export))
    return pairs


def test_typed_values_are_the_exports(shared_plans):
    pairs = exported_pairs(shared_plans)
    assert pairs
    compared = {section: set() for section in CHECKS}
    seen = set()
    for plan, export in pairs:
        root = ET.parse(export).getroot()
        for section in planfilter.read(plan)["sections"]:
            if section["name"] not in CHECKS:
                continue
            element, checks = CHECKS[section["name"]]
            keys = [f["name"] for f in section["fields"]]
            if "Unique ID" not in keys:
                continue
            exported = {}
            for item in root.iter(f"{{{NS['p']}}}{element}"):
                uid = item.find("p:UID", NS)
                if uid is not None:
                    exported[int(uid.text)] = item
            for record in section["records"]:
                uid = record[keys.index("Unique ID")]
                item = exported.get(uid & UNIQUE_ID_MASK) if isinstance(uid, int) else None
                if item is None:
                    continue
                for field, tag, reading in checks:
                    if field not in keys:
                        continue
                    value = record[keys.index(field)]
                    text = item.find(f"p:{tag}", NS)
                    where = (plan.name, section["name"], uid, field)
                    if text is None or not text.text:
                        if field in NONE_WHEN_ABSENT:
                            assert value is None, where
                            compared[section["name"]].add("none")
                        continue
                    expected = reading(text.text)
                    same = value == (pytest.approx(expected, abs=0.005) if isinstance(expected, float) else expected)
                    known = known_difference(plan, section["name"], field)
                    if known and not same:
                        seen.add(known)
                        continue
                    assert same, (where, value, expected)
                    compared[section["name"]].add(field)
    assert seen == set(KNOWN_DIFFERENCES), set(KNOWN_DIFFERENCES) - seen
    # Each section was compared on a date or duration, a cost, a flag and a value that is none.
    assert {"Start", "Duration", "Cost", "Milestone", "none"} <= compared["Tasks"], compared
    assert {"Work", "Cost", "Can Level", "none"} <= compared["Resources"], compared
    assert {"Start", "Work", "Cost", "Confirmed", "none"} <= compared["Assignments"], compared


def csv_cell(value):
    """The CSV cell of a typed JSON value."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    return value


@pytest.mark.parametrize("section", ["Tasks", "Resources", "Assignments"])
def test_csv_and_json_read_with_the_standard_parsers_agree(shared_plans, example_plan, section):
    plans = [example_plan] + [p for p in plan_files(shared_plans) if "2010-mpp14" in p.name]
    for plan in plans:
        as_json = run_tool("-f", "json", plan)
        assert as_json.returncode == 0, as_json.stderr
        document = json.loads(as_json.stdout)
        records = next((s["records"] for s in document["sections"] if s["name"] == section), None)
        if records is None:
            continue
        as_csv = run_tool("-f", "csv", "--section", section, plan)
        assert as_csv.returncode == 0, as_csv.stderr
        rows = list(csv.reader(io.StringIO(as_csv.stdout.decode(), newline="")))
        assert len(rows) == len(records) + 1, plan
        for row, record in zip(rows[1:], records):
            for cell, value in zip(row, record):
                expected = csv_cell(value)
                if isinstance(expected, (int, float)):
                    assert float(cell) == expected, (plan, cell, value)
                else:
                    # A text that a spreadsheet would take for a formula gets a "'".
                    assert cell in (expected, "'" + expected), (plan, cell, value)
