"""Plan files (.mpp) read through the planfilter filter library.

read(path)                       the document, as the tool's JSON (planfilter -f json)
records(path, section)           the records of one section, streamed as they are read
to_pandas(path)                  one pandas DataFrame per section
convert(path, out_path, format)  one file written as the tool's batch writes it

Every reading releases the GIL while the filter reads, so that threads read
files in parallel. A file that cannot be read raises an exception of its
kind (PlanfilterError and its subclasses below), carrying the reason the
tool prints for it. planfilter.dask converts many files on a Dask cluster.
"""

import contextlib as _contextlib
import datetime as _datetime
import errno as _errno
import gc as _gc
import json as _json
import os as _os
import threading as _threading

from . import _planfilter

__all__ = [
    "read", "records", "to_pandas", "convert",
    "PlanfilterError", "CannotRead", "NotAPlan", "DamagedPlan", "PasswordProtected", "BadProperties",
    "WrongGeneration", "UnsupportedFileId", "FilterFailure", "Timeout", "OutOfMemory", "CannotWrite",
]

__version__ = _planfilter.__version__

_EXIT = _planfilter.EXIT_CODES

# A document's values hold no cycles, so the cycle collector has nothing to
# find in them; run while millions of them are made, it only walks the heap
# again and again. It is held off while any thread makes a document's
# values, and back on when the last one is done, if it was on before.
_collector_lock = _threading.Lock()
_collector_holds = 0
_collector_was_on = False


@_contextlib.contextmanager
def _without_cycle_collector():
    global _collector_holds, _collector_was_on
    with _collector_lock:
        if _collector_holds == 0:
            _collector_was_on = _gc.isenabled()
            _gc.disable()
        _collector_holds += 1
    try:
        yield
    finally:
        with _collector_lock:
            _collector_holds -= 1
            if _collector_holds == 0 and _collector_was_on:
                _gc.enable()


class PlanfilterError(Exception):
    """A file the filter refused or could not read.

    path: the file; reason: the tool's reason for it, one line;
    exit_code: the tool's exit code for it (include/planfilter/exit_codes.h).
    """

    exit_code = _EXIT["filter_failure"]

    def __init__(self, path, reason):
        super().__init__(f"{path}: {reason}")
        self.path = path
        self.reason = reason


class CannotRead(PlanfilterError, OSError):
    """The file is missing or cannot be read (exit code 3). Also an OSError;
    a missing file is a FileNotFoundError, a forbidden one a PermissionError."""

    exit_code = _EXIT["cannot_read"]

    def __init__(self, path, reason, error_number=None):
        PlanfilterError.__init__(self, path, reason)
        self.errno = error_number
        self.strerror = reason
        self.filename = path

    def __str__(self):
        return f"{self.path}: {self.reason}"


class PlanNotFound(CannotRead, FileNotFoundError):
    pass


class PlanNotPermitted(CannotRead, PermissionError):
    pass


class NotAPlan(PlanfilterError):
    """Not a compound document, or not a plan file (exit code 4)."""
    exit_code = _EXIT["not_a_plan"]


class DamagedPlan(NotAPlan):
    """A compound document that is damaged or cut short (exit code 10): no
    plan can be read from it. A NotAPlan too, as such files once were."""
    exit_code = _EXIT["damaged"]


class PasswordProtected(PlanfilterError):
    """The plan is password-protected (exit code 5)."""
    exit_code = _EXIT["password_protected"]


class BadProperties(PlanfilterError):
    """The plan's summary properties are missing or unreadable (exit code 6)."""
    exit_code = _EXIT["bad_properties"]


class WrongGeneration(PlanfilterError):
    """The file is of another generation than its file id says (exit code 7)."""
    exit_code = _EXIT["wrong_generation"]


class UnsupportedFileId(PlanfilterError, ValueError):
    """The file's id is not one the filter reads (the tool's exit code 2)."""
    exit_code = _EXIT["usage"]


class FilterFailure(PlanfilterError):
    """The filter could not be loaded or stopped making progress (exit code 8)."""
    exit_code = _EXIT["filter_failure"]


class Timeout(FilterFailure):
    """The file took longer than the timeout (exit code 8)."""


class OutOfMemory(FilterFailure, MemoryError):
    """The filter needed more memory than max_memory allows (exit code 8)."""


class CannotWrite(PlanfilterError, OSError):
    """The output could not be written (exit code 9)."""

    exit_code = _EXIT["cannot_write"]

    def __init__(self, path, reason):
        PlanfilterError.__init__(self, path, reason)
        self.strerror = reason

    def __str__(self):
        return f"{self.path}: {self.reason}"


_BY_EXIT_CODE = {
    cls.exit_code: cls
    for cls in (NotAPlan, DamagedPlan, PasswordProtected, BadProperties, WrongGeneration, UnsupportedFileId, CannotWrite)
}


def _cannot_read(path, reason):
    # The filter's host says why in words; the errno comes from trying the same.
    try:
        with open(path, "rb"):
            pass
    except FileNotFoundError as error:
        return PlanNotFound(path, reason, error.errno)
    except PermissionError as error:
        return PlanNotPermitted(path, reason, error.errno)
    except OSError as error:
        return CannotRead(path, reason, error.errno)
    return CannotRead(path, reason, _errno.EIO)


def error_of(path, outcome):
    """The exception for a reading's outcome (a dict of the extension
    module), or None for one that succeeded."""
    code = outcome["exit_code"]
    if code == _EXIT["ok"]:
        return None
    reason = outcome["reason"]
    if code == _EXIT["cannot_read"]:
        return _cannot_read(path, reason)
    if outcome["timed_out"]:
        return Timeout(path, reason)
    if outcome["over_memory"]:
        return OutOfMemory(path, reason)
    return _BY_EXIT_CODE.get(code, FilterFailure)(path, reason)


def _check(path, outcome):
    error = error_of(path, outcome)
    if error is not None:
        raise error


def _filter_arg(filter):
    return "" if filter is None else _os.fspath(filter)


def _memory_arg(max_memory):
    return 0 if max_memory is None else int(max_memory)


# The typed values of the JSON view as Python values, by the field's value
# type (docs/values.md): a date as datetime.date, the numbers of a unit as
# float, a whole number as int, a flag as bool, no value as None. A value
# its type cannot read (a priority written as a word) stays the string the
# view writes.
def _as_date(value):
    return _datetime.date.fromisoformat(value) if isinstance(value, str) and len(value) == 10 else value


def _as_float(value):
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else value


_FLOAT_TYPES = ("hours", "cost", "percent", "units", "rate", "number")
_CONVERTERS = {"date": _as_date, **{name: _as_float for name in _FLOAT_TYPES}}


def _convert_rows(rows, converters):
    """Converts, in place, each row's values (lists) by their field's converter."""
    places = [(i, c) for i, c in enumerate(converters) if c is not None]
    for row in rows:
        for i, convert in places:
            if i < len(row) and row[i] is not None:
                row[i] = convert(row[i])


def read(path, *, filter=None, max_memory=None):
    """The document of the plan at path, as the tool's JSON view writes it
    (planfilter -f json PATH) and json.loads reads it: a dict of file,
    format, properties, sections (each with its fields and records as lists
    of values), warnings and objects. Record values are typed: dates are
    datetime.date, durations, work, costs and other numbers of a unit float,
    ids and counts int, flags bool, and a field without a value None; each
    field names its value type ("value").

    filter: the filter library to load, by default the one beside
    libplanhost; max_memory: a ceiling on the filter's memory in bytes.
    """
    path = _os.fspath(path)
    outcome, text = _planfilter.read_json(path, _filter_arg(filter), _memory_arg(max_memory))
    _check(path, outcome)
    with _without_cycle_collector():
        document = _json.loads(text)
        for section in document["sections"]:
            _convert_rows(section["records"], [_CONVERTERS.get(field.get("value")) for field in section["fields"]])
        return document


class RecordIterator:
    """The records of one section as the filter reads them; see records().

    A thread of the extension module reads the file and hands each record
    through a queue of `buffer` records; close() (or dropping the iterator,
    or leaving a with block) cancels the reading at its next record and
    waits for the thread.
    """

    def __init__(self, path, section, filter, max_memory, buffer):
        self.path = path
        self.section = section
        self._stream = _planfilter.RecordStream(path, section, _filter_arg(filter), _memory_arg(max_memory), buffer)
        self._closed = False
        self._converters = None  # (key, converter) of the fields that need one, from the first record on

    def __iter__(self):
        return self

    def __next__(self):
        if self._closed:
            raise StopIteration
        line = self._stream.next()
        if line is not None:
            record = _json.loads(line)
            del record["section"]
            if self._converters is None:
                self._converters = [(key, _CONVERTERS[t]) for key, t in self._stream.types.items() if t in _CONVERTERS]
            for key, convert in self._converters:
                value = record.get(key)
                if value is not None:
                    record[key] = convert(value)
            return record
        self.close()
        outcome = self._stream.outcome
        _check(self.path, outcome)
        if outcome["unmatched_sections"]:
            raise ValueError(f"{self.path}: no section named '{self.section}'")
        raise StopIteration

    @property
    def handed_on(self):
        """The records the reading thread has handed on so far."""
        return self._stream.handed

    @property
    def cancelled(self):
        """The reading ended early because the iterator was closed."""
        outcome = self._stream.outcome
        return outcome is not None and outcome["timed_out"]

    def close(self):
        if not self._closed:
            self._closed = True
            self._stream.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if hasattr(self, "_stream"):
            self.close()


def records(path, section, *, filter=None, max_memory=None, buffer=64):
    """The records of the section named section (any case, as the tool's
    --section), one dict per record as the filter reads it: keys as the
    JSON lines view's (a field's heading, "Field N" for an empty one, " (2)"
    after one that repeats), values typed as read() gives them.

    The first record comes while the filter is still reading; a section the
    plan lacks raises ValueError once the reading has ended (at the first
    next()), a refused file its PlanfilterError there too.
    """
    return RecordIterator(_os.fspath(path), section, filter, max_memory, buffer)


def _column(values, value_type):
    """A column's values as the dtype of its field's value type, whatever the values.

    The values are the JSON view's: of the type's kind or None, but for a value
    its type could not read (a priority written as a word), which keeps its
    text; such a column takes the slower way that makes that value missing."""
    import numpy as np
    import pandas as pd

    if value_type == "date":
        days = values if all(v is None or isinstance(v, str) for v in values) else [
            v if isinstance(v, str) else None for v in values]
        return pd.Series(pd.to_datetime(days, format="%Y-%m-%d", errors="coerce"), dtype="datetime64[ns]")
    if value_type in _FLOAT_TYPES:
        try:
            return pd.Series(np.array(values, dtype=np.float64))
        except (TypeError, ValueError):
            numbers = [v if isinstance(v, (int, float)) and not isinstance(v, bool) else np.nan for v in values]
            return pd.Series(np.array(numbers, dtype=np.float64))
    if value_type == "flag":
        try:
            return pd.Series(pd.array(values, dtype="boolean"))
        except (TypeError, ValueError):
            return pd.Series(pd.array([v if isinstance(v, bool) else None for v in values], dtype="boolean"))
    if value_type == "integer":
        try:
            return pd.Series(pd.array(values, dtype="Int64"))
        except (TypeError, ValueError):
            whole = [v if isinstance(v, int) and not isinstance(v, bool) else None for v in values]
            return pd.Series(pd.array(whole, dtype="Int64"))
    if not all(v is None or isinstance(v, str) for v in values):
        values = [None if v is None else str(v) for v in values]
    return pd.Series(pd.array(values, dtype="string"))


def to_pandas(path, *, filter=None, max_memory=None, populated=False):
    """One pandas DataFrame per section of the plan, by section name (a
    second section of the same name gets " (2)"): a column per field, in
    the catalogue's order, named by the JSON lines view's keys, a row per
    record. A column's dtype follows its field's value type, never its
    values, so that every plan of a generation gives the same dtypes:
    dates are datetime64[ns] (NaT for none), durations, work, slack, costs,
    percentages, units, rates and numbers float64 (hours, the currency
    unit, percent; NaN for none), flags the nullable boolean, ids and
    counts the nullable Int64, texts the string dtype (<NA> for none).
    A value its type cannot read (a priority written as a word) is missing
    in the frame; read() and records() keep it as its text.

    populated: only the fields that hold a value in at least one record of
    their section (as the tool's --populated).
    """
    import pandas as pd

    path = _os.fspath(path)
    outcome, tables = _planfilter.read_tables(path, _filter_arg(filter), _memory_arg(max_memory), bool(populated))
    _check(path, outcome)
    frames = {}
    for table in tables:
        keys, types = table["keys"], table["types"]
        with _without_cycle_collector():
            rows = _json.loads(table["rows"])
            values = zip(*rows) if rows else [()] * len(keys)
            columns = {key: _column(list(column), value_type) for key, value_type, column in zip(keys, types, values)}
            del rows, values
        # (Given in order: naming the columns again would have pandas align every one.)
        frame = pd.DataFrame(columns)
        name, n = table["name"], 2
        while name in frames:
            name, n = f"{table['name']} ({n})", n + 1
        frames[name] = frame
    return frames


def convert(path, out_path, format="jsonl", *, filter=None, max_memory=None, timeout=None):
    """Writes the plan at path to out_path in format (json, jsonl, csv,
    text or html; csv writes a folder of one SECTION.csv per section) exactly as the
    tool's batch writes each file, creating the folders it lies in, and
    returns {"rows": records read, "warnings": warnings of the document}.
    Nothing is left at out_path when the file is refused or fails.
    timeout: seconds after which the reading is given up (Timeout).
    """
    path = _os.fspath(path)
    outcome = _planfilter.convert(path, _os.fspath(out_path), format, _filter_arg(filter), _memory_arg(max_memory),
                                  0.0 if timeout is None else float(timeout))
    _check(path, outcome)
    return {"rows": outcome["records"], "warnings": outcome["warnings"]}
