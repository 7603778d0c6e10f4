"""Plan files converted on a Dask cluster (the distributed scheduler).

convert(paths, out_dir) converts files and folders as planfilter -o OUT_DIR
PATHS... does: the same files, the same output tree, the same statuses, one
task per file over the workers of a distributed.Client. The workers import
this package, so it must be importable where they run.
"""

import os
import sys
import time

import pandas as pd

import planfilter
from planfilter import _planfilter

__all__ = ["convert", "plan", "convert_one"]

# The tool's refusals: the plan was read and turned down, not failed.
_REFUSALS = {
    _planfilter.EXIT_CODES["not_a_plan"],
    _planfilter.EXIT_CODES["damaged"],
    _planfilter.EXIT_CODES["password_protected"],
    _planfilter.EXIT_CODES["bad_properties"],
    _planfilter.EXIT_CODES["wrong_generation"],
}

COLUMNS = ["file", "output", "status", "rows", "warnings", "seconds"]


def status_of(outcome):
    """"converted", "refused: REASON" or "failed: REASON" for an outcome."""
    if outcome["exit_code"] == _planfilter.EXIT_CODES["ok"]:
        return "converted"
    kind = "refused" if outcome["exit_code"] in _REFUSALS else "failed"
    return f"{kind}: {outcome['reason']}"


def plan(paths, out_dir, format="jsonl"):
    """The tool's batch for paths into out_dir: ([(file, output)], [rows of
    the files rejected before any conversion]). A folder is walked
    recursively for .mpp and .mpt files, any case, without following
    symbolic links to folders; each output mirrors its file's place under
    the folder, with the format's extension (csv: a folder); a second file
    that would write the same output is rejected, as is a folder that
    cannot be read."""
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    jobs, rejected = _planfilter.plan_batch([os.fspath(p) for p in paths], os.fspath(out_dir), format)
    rows = [_row(file, "", outcome, 0.0) for file, outcome in rejected]
    return jobs, rows


def _row(file, output, outcome, seconds):
    return {
        "file": file,
        "output": output if outcome["exit_code"] == _planfilter.EXIT_CODES["ok"] else "",
        "status": status_of(outcome),
        "rows": outcome["records"],
        "warnings": outcome["warnings"],
        "seconds": seconds,
    }


def convert_one(file, output, format="jsonl", filter=None, timeout=60.0):
    """One file's conversion as a result row; a file planfilter refuses or
    fails on is a row with its status, never an exception. Runs on a worker."""
    begun = time.perf_counter()
    outcome = _planfilter.convert(file, output, format, "" if filter is None else os.fspath(filter), 0,
                                  0.0 if timeout is None else float(timeout))
    return _row(file, output, outcome, time.perf_counter() - begun)


def _client():
    import distributed

    try:
        return distributed.get_client(), None
    except ValueError:
        cluster = distributed.LocalCluster(processes=True, threads_per_worker=1)
        client = distributed.Client(cluster)
        return client, cluster


def convert(paths, out_dir, client=None, format="jsonl", retries=2, *, filter=None, timeout=60.0, progress=None):
    """Converts the plan files and folders of paths into out_dir as
    planfilter -q -o OUT_DIR PATHS... would, one Dask task per file over the
    client's workers, and returns a DataFrame with a row per file: file,
    output (empty for a file that was not converted: nothing is left
    there), status ("converted", "refused: REASON", "failed: REASON"), rows
    (records read), warnings and seconds; the files of the batch first, in
    its order, then those rejected before any conversion.

    client: a distributed.Client, by default the current one, else one of a
    fresh LocalCluster that is closed at the end. retries: Dask's retries of
    a task that raised (a worker without the package, an error of the
    worker's own); a refused or failed file is a row, not a failed task,
    and is not retried. A task whose worker was lost is given to another
    worker by the scheduler itself (its allowed-failures). timeout: seconds per file, as the
    tool's --timeout (None: none). progress: show Dask's progress bar, by
    default when standard error is a terminal.
    """
    import distributed

    jobs, rejected = plan(paths, out_dir, format)
    own_cluster = None
    if client is None:
        client, own_cluster = _client()
    if progress is None:
        progress = sys.stderr.isatty()
    try:
        futures = client.map(convert_one, [file for file, _ in jobs], [output for _, output in jobs],
                             format=format, filter=filter, timeout=timeout,
                             retries=retries, pure=False)
        if progress and futures:
            distributed.progress(futures)
        rows = client.gather(futures)
    finally:
        if own_cluster is not None:
            client.close()
            own_cluster.close()
    return pd.DataFrame(list(rows) + rejected, columns=COLUMNS)
