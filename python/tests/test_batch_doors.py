"""calstool convert -o DIR and the Python batch plan one tree alike: the same inputs in the same
order, the same outputs, the same refusals and skips, word for word."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from calsfilter._batch_plan import Inputs, plan
from conftest import SAMPLES


@pytest.fixture
def tree(tmp_path, monkeypatch):
    """box/ with two inputs for one output, a page-file clash, a FIFO and a link back into the
    walk; elsewhere/ to be named by its absolute path."""
    monkeypatch.chdir(tmp_path)
    ct1, ct2, g4 = SAMPLES
    for source, name in [(ct1, "box/a.ct1"), (ct2, "box/a.ct2"), (ct1, "box/x.cal"),
                         (g4, "box/x-p0001.g4"), (g4, "box/sub/b.g4"), (g4, "elsewhere/c.g4")]:
        Path(name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(source, name)
    os.mkfifo("box/pipe")
    os.symlink("..", "box/sub/up")
    Path("list.txt").write_bytes(b"box/sub/b.g4\r\n\nbox/x.cal\n")
    return tmp_path


CASES = {
    "a walk and an absolute folder": (["-r", "box", "{top}/elsewhere"], False, None),
    "a named input before the walk it is in": (["box/a.ct2", "-r", "box"], False, None),
    "split pages in one folder": (["-r", "box"], True, None),
    # Planned apart, the later input is the one refused, whichever of the two it is.
    "split pages named apart": (["box/x-p0001.g4", "box/x.cal"], True, None),
    "split pages named apart, the other way": (["box/x.cal", "box/x-p0001.g4"], True, None),
    "a list of files": (["box/a.ct1"], False, "list.txt"),
}


def calstool_items(calstool, arguments, split_pages, files_from):
    command = [calstool, "convert", "--to", "tiff", "-o", "out", "--report", "report.json"]
    command += ["--split-pages"] * split_pages + ["--files-from", files_from] * bool(files_from)
    subprocess.run(command + arguments, capture_output=True, timeout=120)
    records = json.loads(Path("report.json").read_text())["files"]
    return [(record["input"], record["output"], record.get("message", ""), record["result"])
            for record in records]


def python_items(arguments, split_pages, files_from):
    recursive = "-r" in arguments
    names = tuple(name for name in arguments if name != "-r")
    items = plan(Inputs(names, "out", "tiff", recursive, files_from, split_pages))
    return [(item.input, item.output, item.refusal,
             "skipped" if item.skipped else "failed" if item.refusal else "converted")
            for item in items]


@pytest.mark.parametrize("case", CASES)
def test_both_doors_plan_alike(tree, calstool, case):
    arguments, split_pages, files_from = CASES[case]
    arguments = [argument.format(top=tree) for argument in arguments]
    planned = python_items(arguments, split_pages, files_from)
    assert planned == calstool_items(calstool, arguments, split_pages, files_from)
    assert any(result != "converted" for *_, result in planned) or case == "a list of files"
    shutil.rmtree("out")


def test_a_folder_named_by_dots_keeps_its_name(tree, calstool, monkeypatch):
    # ".." stands for box: what is found below it is written below the output folder.
    monkeypatch.chdir(tree / "box" / "sub")
    planned = python_items(["-r", ".."], False, None)
    assert planned == calstool_items(calstool, ["-r", ".."], False, None)
    assert ("../a.ct1", "out/box/a.tif", "", "converted") in planned
    assert (tree / "box" / "sub" / "out" / "box" / "a.tif").is_file()
