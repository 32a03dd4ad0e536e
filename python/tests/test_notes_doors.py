"""What a conversion cannot carry is said by the library, so calstool and Python give the same
notes; each door adds only the option of its own that would keep it."""

from __future__ import annotations

import re
import subprocess

import pytest

import calsfilter
from conftest import SAMPLES, run

# calstool's own words after a note: the option that keeps what it says was not carried.
CALSTOOL_HINTS = re.compile(r"(; --upright turns them upright| \(--dpi N records (another|one)\))$")


def calstool_notes(calstool, source, target):
    finished = subprocess.run([calstool, "convert", str(source), str(target)],
                              capture_output=True, text=True, check=True)
    prefix = f"calstool: {target}: note: "
    return [CALSTOOL_HINTS.sub("", line[len(prefix):]) for line in finished.stderr.splitlines()
            if line.startswith(prefix)]


@pytest.mark.parametrize("format, extension", [("g4tile", ".g4"), ("png", ".png"),
                                               ("cals1", ".cal"), ("tiff", ".tif")])
def test_calstool_and_python_say_the_same_notes(calstool, tmp_path, format, extension):
    # Turned, at a density no CALS header records, with a document record and a resolution
    # that differs across and down.
    run([calstool, "convert", "--orientation", "4", "--set", "figid=F-12", SAMPLES[0],
         tmp_path / "turned.ct1"])
    turned = tmp_path / "turned.ct1"
    page = calsfilter.load(turned)
    calsfilter.save(tmp_path / "uneven.tif", page.pixels, format="tiff", dpi=(250, 200),
                    view_perspective=4, records=page.records)
    every = []
    for name in ["turned.ct1", "uneven.tif"]:
        said = calstool_notes(calstool, tmp_path / name, tmp_path / f"by-calstool{extension}")
        result = calsfilter.export(tmp_path / f"by-python{extension}", [tmp_path / name],
                                   format=format)
        assert list(result.notes) == said, name
        every += said
    # A TIFF keeps all of it; the others lose something of one source or the other.
    assert bool(every) == (format != "tiff"), every
