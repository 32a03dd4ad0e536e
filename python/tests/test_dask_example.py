"""The Dask example converts a small folder over a local cluster of worker processes."""

from __future__ import annotations

import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import calsfilter
from conftest import SAMPLES

EXAMPLE = Path(__file__).resolve().parents[1] / "examples" / "dask_convert.py"


def test_dask_example_converts_a_folder(tmp_path):
    pytest.importorskip("dask.distributed")
    folder = tmp_path / "in"
    folder.mkdir()
    names = ["a.ct1", "b.ct2", "c.g4"]
    for sample, name in zip(SAMPLES, names):
        shutil.copy(sample, folder / name)
    shutil.copy(SAMPLES[0], folder / "c.cal")  # would be written as c.g4 too
    (folder / "notes.txt").write_text("not a drawing")
    finished = subprocess.run(
        [sys.executable, EXAMPLE, "--to", "g4tile", "--workers", "2", folder, tmp_path / "out"],
        capture_output=True, text=True, timeout=300)
    assert finished.returncode == 1, finished.stderr  # two fail, the others go on
    assert "3 of 5 files converted to g4tile" in finished.stdout
    assert "notes.txt" in finished.stderr and "would overwrite" in finished.stderr
    for sample, name in zip(SAMPLES, names):
        converted = calsfilter.load(tmp_path / "out" / (Path(name).stem + ".g4"))
        assert converted.format == "g4tile"
        assert (converted.pixels == calsfilter.load(sample).pixels).all()
