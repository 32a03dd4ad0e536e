"""CALS files of other writers: GraphicsMagick writes "docls:" where the header has "doccls:".
The library reads such a header as calstool repair mends it, through every door (the C API,
Python, calstool info and convert, GDAL), with a warning that names what was unusual; the
DLL's entry points keep reading it strictly and refuse it."""

from __future__ import annotations

import os
import shutil
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pytest

import calsfilter
from conftest import read_pbm
from test_one_answer import SANITIZED, through_c_api, through_entry_points

TOP = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("CALS_PYTHON_BUILD", TOP / "build" / "release"))
CORPUS_PAGE = TOP / "tests" / "data" / "tasn1-01.tif"
UNUSUAL = 'the unknown keyword "docls" in record 6'
BAD_FORMAT = -9


@pytest.fixture(scope="module")
def graphicsmagick_file(tmp_path_factory):
    """The corpus page as GraphicsMagick's own CALS writer writes it, and the page's pixels."""
    if shutil.which("gm") is None:
        pytest.skip("GraphicsMagick is not installed")
    folder = tmp_path_factory.mktemp("gm")
    page, cal = folder / "page.pbm", folder / "page.cal"
    subprocess.run(["gm", "convert", str(CORPUS_PAGE), str(page)], check=True)
    subprocess.run(["gm", "convert", str(page), str(cal)], check=True)
    assert b"docls: NONE" in cal.read_bytes()[:2048]
    return cal, read_pbm(page.read_bytes())


@pytest.fixture(scope="module")
def library():
    import ctypes

    found = sorted((BUILD / "api").glob("libcalsfilter.so*"))
    if not found:
        pytest.skip("libcalsfilter is not built")
    loaded = ctypes.CDLL(str(found[0]))
    loaded.cals_last_warning_message.restype = ctypes.c_char_p
    return loaded


def test_the_c_api_reads_it_with_a_warning_and_the_entry_points_refuse_it(
        graphicsmagick_file, library):
    cal, pixels = graphicsmagick_file
    answer = through_c_api(library, cal)
    assert "error" not in answer
    assert answer["size"] == (pixels.shape[1], pixels.shape[0])
    assert UNUSUAL in library.cals_last_warning_message().decode()
    assert through_entry_points(library, cal) == {"error": BAD_FORMAT}


def test_python_loads_the_pages_pixels_with_a_warning(graphicsmagick_file):
    cal, pixels = graphicsmagick_file
    with pytest.warns(calsfilter.ReadWarning, match="docls"):
        info = calsfilter.identify(cal)
    with pytest.warns(calsfilter.ReadWarning, match=UNUSUAL):
        image = calsfilter.load(cal)
    with pytest.warns(calsfilter.ReadWarning):
        from_memory = calsfilter.load(cal.read_bytes())
    assert (info.width, info.height, image.dpi) == (pixels.shape[1], pixels.shape[0], (200, 200))
    np.testing.assert_array_equal(image.pixels.astype(bool), pixels)
    np.testing.assert_array_equal(from_memory.pixels, image.pixels)
    assert dict(image.records)["docls"] == "NONE"
    # A file of our own warns of nothing.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the save leaves docls out, and says so
        ours = calsfilter.save(None, image, format="cals1")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        calsfilter.load(ours)


def test_python_exports_say_how_the_file_was_read(graphicsmagick_file):
    cal, pixels = graphicsmagick_file
    exported = calsfilter.export(None, [cal], format="png")
    assert any(UNUSUAL in note for note in exported.notes)
    (page,) = calsfilter.export_pages(cal.read_bytes(), format="cals1")
    assert any(UNUSUAL in note for note in page.notes)
    # What the export wrote is a standard header, read without a warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        np.testing.assert_array_equal(calsfilter.load(page.data).pixels.astype(bool), pixels)


def test_calstool_info_and_convert_read_it_with_a_note(graphicsmagick_file, calstool, tmp_path):
    cal, pixels = graphicsmagick_file
    note = f"calstool: {cal}: note: "
    info = subprocess.run([calstool, "info", str(cal)], capture_output=True, text=True)
    assert info.returncode == 0, info.stderr
    assert note in info.stderr and UNUSUAL in info.stderr
    pbm = tmp_path / "out.pbm"
    convert = subprocess.run([calstool, "convert", str(cal), str(pbm)], capture_output=True,
                             text=True)
    assert convert.returncode == 0, convert.stderr
    assert note in convert.stderr and UNUSUAL in convert.stderr
    np.testing.assert_array_equal(read_pbm(pbm.read_bytes()), pixels)
    batch = subprocess.run([calstool, "convert", "--to", "pbm", "-o", str(tmp_path / "batch"),
                            str(cal)],
                           capture_output=True, text=True)
    assert note in batch.stderr and UNUSUAL in batch.stderr
    # check still reports the header as the strict filter sees it.
    check = subprocess.run([calstool, "check", str(cal)], capture_output=True, text=True)
    said = check.stdout + check.stderr
    assert check.returncode != 0 and "docls" in said
    assert "the library reads this header leniently" in said


def test_gdal_reads_it_with_a_warning(graphicsmagick_file, tmp_path):
    cal, pixels = graphicsmagick_file
    plugins = BUILD / "gdalplugins"
    if SANITIZED or not plugins.is_dir() or shutil.which("gdal_translate") is None:
        pytest.skip("GDAL or the plugin is not there")
    env = dict(os.environ, GDAL_DRIVER_PATH=str(plugins), GDAL_PAM_ENABLED="NO")
    info = subprocess.run(["gdalinfo", str(cal)], capture_output=True, text=True, env=env)
    assert info.returncode == 0, info.stderr
    assert "Driver: CALSF/" in info.stdout
    assert "Warning" in info.stderr and UNUSUAL in info.stderr
    pbm = tmp_path / "gdal.pbm"
    translate = subprocess.run(["gdal_translate", "-q", "-of", "PNM", str(cal), str(pbm)],
                               capture_output=True, text=True, env=env)
    assert translate.returncode == 0, translate.stderr
    assert UNUSUAL in translate.stderr
    written = pbm.read_bytes()
    if written.startswith(b"P5"):  # a byte per pixel, 1 for black as the band says
        header_end = written.index(b"\n", written.index(b"\n", written.index(b"\n") + 1) + 1) + 1
        band = np.frombuffer(written[header_end:], np.uint8).reshape(pixels.shape)
        np.testing.assert_array_equal(band != 0, pixels)
    else:
        np.testing.assert_array_equal(read_pbm(written), pixels)
