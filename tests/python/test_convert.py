# planfilter.convert: one file's output, byte for byte the tool's batch
# output, and the installed package.
import filecmp
import os
import pathlib
import site
import subprocess
import sys

import pytest

import planfilter
from conftest import BUILD, plan_files, run_tool

FORMATS = ["json", "jsonl", "csv", "text"]
EXTENSIONS = {"json": ".json", "jsonl": ".jsonl", "csv": "", "text": ".txt"}


def same_tree(left, right):
    """The two outputs (files, or csv folders) hold the same bytes."""
    left, right = pathlib.Path(left), pathlib.Path(right)
    if left.is_file() or right.is_file():
        return filecmp.cmp(left, right, shallow=False)
    compared = filecmp.dircmp(left, right)
    if compared.left_only or compared.right_only or compared.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(left, right, compared.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(left / d, right / d) for d in compared.common_dirs)


def expect_converted_as_tool(paths, tmp_path, format):
    tool_dir, ours = tmp_path / f"tool-{format}", tmp_path / f"ours-{format}"
    run_tool("-q", "-f", format, "-o", tool_dir, *paths)
    for path in paths:
        output = ours / (pathlib.Path(path).stem + EXTENSIONS[format])
        expected = tool_dir / output.name
        try:
            counts = planfilter.convert(path, output, format)
        except planfilter.PlanfilterError:
            assert not output.exists() and not expected.exists(), path
            continue
        assert same_tree(output, expected), (path, format)
        document = planfilter.read(path)
        assert counts == {"rows": sum(len(s["records"]) for s in document["sections"]),
                          "warnings": len(document["warnings"])}


@pytest.mark.parametrize("format", FORMATS)
def test_converts_the_real_plans_as_the_tool(shared_plans, tmp_path, format):
    expect_converted_as_tool(plan_files(shared_plans), tmp_path, format)


@pytest.mark.parametrize("format", FORMATS)
def test_converts_the_fixture_plans_as_the_tool(fixture_plans, tmp_path, format):
    expect_converted_as_tool(fixture_plans, tmp_path, format)


def test_creates_the_folders_of_the_output(example_plan, tmp_path):
    output = tmp_path / "a" / "b" / "example.jsonl"
    planfilter.convert(example_plan, output)
    assert output.read_bytes().startswith(b'{"file": "example.mpp"')


def test_an_output_that_cannot_be_written_is_cannot_write(example_plan, tmp_path):
    (tmp_path / "file").write_text("in the way")
    with pytest.raises(planfilter.CannotWrite) as caught:
        planfilter.convert(example_plan, tmp_path / "file" / "example.json", "json")
    assert isinstance(caught.value, OSError)
    assert caught.value.exit_code == 9


def test_a_refused_plan_leaves_no_output(fixture_dir, tmp_path):
    output = tmp_path / "locked.json"
    with pytest.raises(planfilter.PasswordProtected):
        planfilter.convert(fixture_dir / "security3-1228.mpp", output, "json")
    assert not output.exists()


def test_an_unknown_format_is_a_value_error(example_plan, tmp_path):
    with pytest.raises(ValueError, match="unknown format 'xml'"):
        planfilter.convert(example_plan, tmp_path / "x", "xml")


def test_the_installed_package_reads_with_the_installed_filter(example_plan, tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)], check=True, capture_output=True)
    packages = [p.parent.parent for p in prefix.rglob("planfilter/__init__.py")]
    assert len(packages) == 1
    # Where this Python itself looks under that prefix: installed with
    # --prefix /usr/local, a plain python3 finds it.
    assert str(packages[0]) in site.getsitepackages([str(prefix)])
    module = next(packages[0].glob("planfilter/_planfilter*.so"))
    dynamic = subprocess.run(["readelf", "-d", str(module)], check=True, capture_output=True, text=True).stdout
    assert str(BUILD) not in dynamic
    # Nothing of the build tree on the way: the package, its libraries and the filter are the installed ones.
    environment = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PYTHONPATH")}
    environment["PYTHONPATH"] = str(packages[0])
    script = ("import planfilter, sys; d = planfilter.read(sys.argv[1]); "
              "print(planfilter.__file__); print(len(d['sections']))")
    run = subprocess.run([sys.executable, "-c", script, str(example_plan)], env=environment,
                         capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    location, sections = run.stdout.split()
    assert location.startswith(str(prefix)) and sections == "4"
