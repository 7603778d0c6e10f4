# planfilter.dask.convert: the tool's batch on a Dask cluster of worker
# processes, which import the package from PYTHONPATH as this process does.
import os
import re
import shutil

import pytest

distributed = pytest.importorskip("distributed")

import planfilter.dask  # noqa: E402
from conftest import run_tool  # noqa: E402
from test_convert import same_tree  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=3, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        yield client


def tool_batch(paths, out_dir, format):
    """The tool's batch: its exit code, its lines per file and its summary."""
    run = run_tool("-q", *(["-f", format] if format != "json" else []), "-o", out_dir, *paths)
    lines = run.stderr.decode().splitlines()
    return run.returncode, lines[:-1], lines[-1]


def summary_counts(line):
    match = re.search(r"(\d+) files?: (\d+) converted.*, (\d+) refused.*, (\d+) failed", line)
    assert match, line
    return tuple(int(n) for n in match.groups())


def expect_batch_as_tool(client, paths, tmp_path, format="jsonl", progress=False):
    tool_dir, ours = tmp_path / "tool", tmp_path / "ours"
    code, lines, summary = tool_batch(paths, tool_dir, format)
    results = planfilter.dask.convert(paths, ours, client=client, format=format, progress=progress)

    assert list(results.columns) == ["file", "output", "status", "rows", "warnings", "seconds"]
    assert same_tree(ours, tool_dir) if tool_dir.exists() else not ours.exists()
    kinds = results["status"].str.split(":").str[0]
    assert summary_counts(summary) == (len(results), (kinds == "converted").sum(), (kinds == "refused").sum(),
                                       (kinds == "failed").sum())
    # Each file the tool reported is a row with its reason; each warning of a
    # file is a line of its own.
    warned = [line for line in lines if ": warning: " in line]
    assert len(warned) == results["warnings"].sum()
    reported = {line.replace(str(tool_dir), str(ours)) for line in lines if ": warning: " not in line}
    rows = {f"planfilter: {row.file}: {row.status.split(': ', 1)[1]}"
            for row in results.itertuples() if row.status != "converted"}
    rows |= {f"planfilter: {row.file}: converted with {row.warnings} warning{'s' if row.warnings != 1 else ''}"
             for row in results.itertuples() if row.status == "converted" and row.warnings != 0}
    assert rows == reported
    assert (code == 0) == (kinds == "converted").all()
    return results


def test_converts_the_real_plans_as_the_tool(client, shared_plans, tmp_path):
    # As planfilter -q -o OUT_DIR PLANS: json, the tool's own default.
    results = expect_batch_as_tool(client, [shared_plans], tmp_path, format="json")
    locked = results[results.file.str.endswith("readpassword9.mpp")]
    assert locked.status.tolist() == ["refused: the plan is password-protected"]


@pytest.fixture(scope="module")
def batch_tree(fixture_dir, bad_files, tmp_path_factory):
    """The fixture plans in a tree of folders, with what a walk must leave
    out (another extension, a symbolic link to a folder) and must take (an
    upper-case extension, a file that is no plan)."""
    root = tmp_path_factory.mktemp("batch")
    plans = sorted(p for p in fixture_dir.iterdir() if p.suffix == ".mpp")
    for i, plan in enumerate(plans):
        folder = root / ("hostile" if plan.name.startswith("hostile-") else "plans") / f"part{i % 3}"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy(plan, folder)
    shutil.copy(fixture_dir / "example.mpp", root / "plans" / "EXAMPLE.MPT")
    shutil.copy(fixture_dir / "example.mpp", root / "plans" / "example.txt")
    shutil.copytree(bad_files, root / "bad")
    os.symlink(root / "plans", root / "bad" / "linked")
    return root


@pytest.mark.parametrize("format", ["jsonl", "csv"])
def test_converts_a_tree_of_fixture_plans_as_the_tool(client, batch_tree, tmp_path, format):
    results = expect_batch_as_tool(client, [batch_tree / "plans", batch_tree / "bad", batch_tree / "hostile"],
                                   tmp_path, format)
    assert not any("/linked/" in file for file in results.file)
    assert results.file.str.endswith("EXAMPLE.MPT").any()
    assert results.status.str.startswith("refused: the plan is password-protected").any()
    converted = results[results.status == "converted"]
    assert (converted.rows > 0).any() and (converted.warnings > 0).any()


def test_two_inputs_of_one_output_are_rejected_as_by_the_tool(client, fixture_dir, batch_tree, tmp_path):
    # The tree's copy of the example has its name: its output is the first one's.
    copies = sorted(str(p) for p in batch_tree.rglob("example.mpp"))
    # Without a client, the current one (the fixture's) takes the tasks.
    results = expect_batch_as_tool(None, [fixture_dir / "example.mpp", *copies], tmp_path, progress=True)
    assert copies
    assert results.status.str.contains("is that of").sum() == len(copies)


def test_a_task_that_raises_is_retried_as_dask_retries(client, fixture_dir, tmp_path):
    # Each worker's first conversion raises; with retries enough for a task
    # to meet every worker's first, every file is converted, and without
    # retries the error reaches the caller.
    plans = sorted(str(p) for p in fixture_dir.iterdir() if p.suffix == ".mpp")[:12]

    def arm():
        import planfilter.dask as module

        real = getattr(module._planfilter.convert, "real", module._planfilter.convert)
        calls = []

        def failing_once(*args, **kwargs):
            calls.append(1)
            if len(calls) == 1:
                raise RuntimeError("a worker's first conversion fails")
            return real(*args, **kwargs)

        failing_once.real = real
        module._planfilter.convert = failing_once

    def disarm():
        import planfilter.dask as module

        module._planfilter.convert = getattr(module._planfilter.convert, "real", module._planfilter.convert)

    try:
        client.run(arm)
        results = planfilter.dask.convert(plans, tmp_path / "retried", client=client, retries=len(client.nthreads()))
        expected = planfilter.dask.convert(plans, tmp_path / "plain", client=client)
        assert same_results(results, tmp_path / "retried", expected, tmp_path / "plain")
        client.run(arm)
        with pytest.raises(RuntimeError, match="first conversion fails"):
            planfilter.dask.convert(plans, tmp_path / "unretried", client=client, retries=0)
    finally:
        client.run(disarm)


def same_results(ours, ours_dir, theirs, their_dir):
    """Two result tables alike but for the seconds and the output folder."""
    def normal(results, folder):
        return results.drop(columns="seconds").replace(str(folder), "", regex=True)
    return normal(ours, ours_dir).equals(normal(theirs, their_dir))


def test_a_lost_worker_costs_no_file(client, fixture_dir, tmp_path):
    # One worker's process dies in its first conversion; the scheduler gives
    # its task to another worker, and the batch is whole.
    plans = sorted(str(p) for p in fixture_dir.iterdir() if p.suffix == ".mpp")[:12]

    def die_in_first_conversion():
        import planfilter.dask as module

        def dying(*args, **kwargs):
            os._exit(1)

        module._planfilter.convert = dying

    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as own:
        before = set(own.nthreads())
        own.run(die_in_first_conversion, workers=[sorted(before)[0]])
        results = planfilter.dask.convert(plans, tmp_path / "lost", client=own, retries=0)
        own.wait_for_workers(2)
        assert set(own.nthreads()) != before  # the worker was lost, and its nanny started another
    expected = planfilter.dask.convert(plans, tmp_path / "plain", client=client)
    assert same_results(results, tmp_path / "lost", expected, tmp_path / "plain")
