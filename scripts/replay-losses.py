#!/usr/bin/env python3
"""Checks the hostile replay's JSON-lines outputs for silent losses.

A damaged plan's output with fewer records than the sound plan it was made
from (sound-YEAR.jsonl beside it, for hostile-...-YEAR.jsonl) must carry at
least one warning, and the --strict batch must have failed that file (no
output). Losses that the readers do not report yet are listed, one output
name a line, in scripts/replay-known-losses.txt: a loss not listed fails the
check, and so does a listed one that is no longer seen (delete its line).

    replay-losses.py LENIENT_DIR STRICT_DIR KNOWN_LIST
"""
import json
import os
import re
import sys


def records_and_warnings(path):
    records = warnings = 0
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines):
            if line.startswith('{"section": '):
                records += 1
            elif number > 0:
                warnings += len(json.loads(line).get("warnings", []))
    return records, warnings


def main(lenient, strict, known_list):
    with open(known_list, encoding="utf-8") as listed:
        known = {line.strip() for line in listed if line.strip() and not line.startswith("#")}
    sound = {}
    for name in os.listdir(lenient):
        match = re.fullmatch(r"sound-(\w+)\.jsonl", name)
        if match:
            sound[match.group(1)] = records_and_warnings(os.path.join(lenient, name))[0]
    if not sound:
        print("replay-losses.py: no sound-YEAR.jsonl outputs in " + lenient, file=sys.stderr)
        return 1
    problems, silent, checked = [], set(), 0
    for name in sorted(os.listdir(lenient)):
        match = re.fullmatch(r"(hostile-.*-(\w+))\.jsonl", name)
        if not match or match.group(2) not in sound:
            continue
        checked += 1
        records, warnings = records_and_warnings(os.path.join(lenient, name))
        expected = sound[match.group(2)]
        if warnings == 0 and records < expected:
            silent.add(match.group(1))
            if match.group(1) not in known:
                problems.append(f"{name}: {records} of {expected} records and no warning")
        if warnings != 0 and os.path.exists(os.path.join(strict, name)):
            problems.append(f"{name}: {warnings} warnings, yet --strict wrote it")
    problems += [f"{name}: listed as a silent loss but no longer one (delete its line in {known_list})"
                 for name in sorted(known - silent)]
    for problem in problems:
        print("replay-losses.py: " + problem, file=sys.stderr)
    print(f"replay-losses.py: {checked} damaged plans against their sound plans, {len(silent)} known silent "
          f"losses, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
