"""The CALSF plugin as GDAL loads it from GDAL_DRIVER_PATH: gdalinfo, gdal_translate and
gdaladdo on every sample and corpus page in each format, and GDAL's Python bindings reading
windows of a tiled sheet. Run by CTest with /usr/bin/python3, whose osgeo and numpy are
Debian's; the environment names the programs and folders."""
import ctypes
import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest
from osgeo import gdal

gdal.UseExceptions()

CALSTOOL = os.environ["CALSTOOL"]
CALS_LIBRARY = os.environ["CALS_LIBRARY"]
SAMPLES = Path(os.environ["CALS_SAMPLES_DIR"])
CORPUS = sorted(Path(os.environ["CALS_TEST_DATA_DIR"]).glob("*.tif"))
FORMATS = {"cal": "CALS1", "ct2": "CALS2", "g4": "G4TILE"}


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)


def run_ok(*args):
    done = run(*args)
    assert done.returncode == 0, f"{args}: {done.stderr}"
    return done.stdout


def read_pbm(path):
    """Black pixels (1) of a raw PBM such as calstool writes."""
    data = Path(path).read_bytes()
    fields, at = [], 0
    while len(fields) < 3:
        while data[at : at + 1].isspace():
            at += 1
        end = at
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P4"
    width, height = int(fields[1]), int(fields[2])
    rows = np.frombuffer(data, np.uint8, offset=at + 1).reshape(height, (width + 7) // 8)
    return np.unpackbits(rows, axis=1)[:, :width]


def black_pixels(path, driver=None, open_options=()):
    """Band 1 as black (1) and white (0), whatever driver reads it, through its colour table."""
    drivers = [driver] if driver else []
    dataset = gdal.OpenEx(str(path), gdal.OF_RASTER, allowed_drivers=drivers,
                          open_options=list(open_options))
    band = dataset.GetRasterBand(1)
    values = band.ReadAsArray()
    colours = band.GetColorTable()
    assert colours is not None, f"{path}: no colour table"
    gray = [sum(colours.GetColorEntry(i)[:3]) / 3 for i in range(colours.GetCount())]
    lookup = np.array([g < 128 for g in gray] + [False] * (256 - len(gray)), np.uint8)
    return lookup[values]


def calstool_pixels(path, tmp_path, *options):
    out = tmp_path / (Path(path).name + ".pbm")
    run_ok(CALSTOOL, "convert", *options, path, out)
    return read_pbm(out)


@pytest.fixture(scope="module")
def pages(tmp_path_factory):
    """Every corpus page in each format, as calstool writes them, and the bundled samples."""
    folder = tmp_path_factory.mktemp("pages")
    files = [SAMPLES / f"sample.{e}" for e in ("ct1", "ct2", "g4")]
    for page in CORPUS:
        for extension in FORMATS:
            out = folder / f"{page.stem}.{extension}"
            run_ok(CALSTOOL, "convert", page, out)
            files.append(out)
    return files


def test_gdalinfo_describes_each_page_as_calstool_does(pages):
    for path in pages:
        info = json.loads(run_ok("gdalinfo", "-json", path))
        ours = json.loads(run_ok(CALSTOOL, "info", "--json", path))
        assert info["driverShortName"] == "CALSF", path
        assert info["size"] == [ours["width"], ours["height"]], path
        metadata = info["metadata"][""]
        assert metadata["TIFFTAG_XRESOLUTION"] == str(ours["xResolution"]), path
        assert metadata["viewPerspective"] == str(ours["viewPerspective"]), path
        band = info["bands"][0]
        assert band["type"] == "Byte" and band["colorInterpretation"] == "Palette", path
        assert band["metadata"]["IMAGE_STRUCTURE"]["NBITS"] == "1", path


def test_gdal_reads_the_pixels_calstool_reads(pages, tmp_path):
    for path in pages:
        assert np.array_equal(black_pixels(path), calstool_pixels(path, tmp_path)), path


def test_gdal_translate_to_gtiff_and_back_keeps_the_pixels(pages, tmp_path):
    for path in pages:
        tiff = tmp_path / (path.name + ".tif")
        run_ok("gdal_translate", "-q", "-of", "GTiff", path, tiff)
        expected = calstool_pixels(path, tmp_path)
        assert np.array_equal(black_pixels(tiff, "GTiff"), expected), path
        back = tmp_path / path.name
        fmt = FORMATS.get(path.suffix[1:], "CALS1" if path.suffix == ".ct1" else None)
        run_ok("gdal_translate", "-q", "-of", "CALSF", "-co", f"FORMAT={fmt}", tiff, back)
        assert np.array_equal(calstool_pixels(back, tmp_path), expected), path
        resolution = json.loads(run_ok(CALSTOOL, "info", "--json", back))["xResolution"]
        assert resolution == json.loads(run_ok(CALSTOOL, "info", "--json", path))["xResolution"]


def test_upright_turns_as_calstool_turns(tmp_path):
    page = tmp_path / "page.pbm"
    run_ok(CALSTOOL, "convert", CORPUS[0], page)
    for view in (1, 2, 3, 4, 5, 7, 8):
        for extension in ("cal", "ct2"):
            stored = tmp_path / f"turned{view}.{extension}"
            run_ok(CALSTOOL, "convert", "--orientation", view, page, stored)
            upright = tmp_path / f"upright{view}.tif"
            run_ok("gdal_translate", "-q", "-oo", "UPRIGHT=YES", "-of", "GTiff", stored, upright)
            expected = calstool_pixels(stored, tmp_path, "--upright")
            assert np.array_equal(black_pixels(upright, "GTiff"), expected), stored


def test_gdaladdo_builds_overviews_of_a_type2_sheet(tmp_path):
    sheet = tmp_path / "drawing.ct2"
    run_ok(CALSTOOL, "convert", next(p for p in CORPUS if p.stem == "drawing-e"), sheet)
    run_ok("gdaladdo", "-q", "-ro", "-r", "mode", sheet, 2, 4, 8)
    assert (tmp_path / "drawing.ct2.ovr").exists()
    info = json.loads(run_ok("gdalinfo", "-json", sheet))
    overviews = info["bands"][0]["overviews"]
    assert [o["size"] for o in overviews] == [[6800, 4400], [3400, 2200], [1700, 1100]]
    dataset = gdal.Open(str(sheet))  # kept: a band does not keep its dataset open
    smallest = dataset.GetRasterBand(1).GetOverview(2).ReadAsArray()
    assert 0 < smallest.sum() < smallest.size


# The C API through ctypes, to make a sheet larger than anything worth keeping as a file.
class CalsImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("stride", ctypes.c_int32), ("pixels", ctypes.POINTER(ctypes.c_uint8)),
                ("x_dpi", ctypes.c_int32), ("y_dpi", ctypes.c_int32),
                ("view_perspective", ctypes.c_int32), ("records", ctypes.c_void_p),
                ("record_count", ctypes.c_size_t)]


@pytest.fixture(scope="module")
def library():
    cals = ctypes.CDLL(CALS_LIBRARY)
    cals.cals_save_file.argtypes = [ctypes.c_char_p, ctypes.POINTER(CalsImage), ctypes.c_int32,
                                    ctypes.c_void_p]
    cals.cals_load_file.argtypes = [ctypes.c_char_p, ctypes.c_void_p, ctypes.POINTER(CalsImage)]
    cals.cals_image_free.argtypes = [ctypes.POINTER(CalsImage)]
    return cals


SHEET_WIDTH, SHEET_HEIGHT = 40000, 30000


def make_sheet(library, path):
    """A mostly white 40000 x 30000 sheet: a frame, a grid line every 5000 pixels and a
    lettering-like patch in a few tiles, so that windows differ."""
    stride = (SHEET_WIDTH + 31) // 32 * 4
    pixels = np.zeros((SHEET_HEIGHT, stride), np.uint8)
    pixels[:8, :] = pixels[-8:, :] = 0xFF
    pixels[:, :1] = pixels[:, stride - 5 : stride - 4] = 0xFF
    pixels[::5000, :] = 0xFF
    pixels[:, ::625] = 0x80
    rng = np.random.default_rng(20)
    for top, left in ((1030, 130), (15000, 2500), (29500, 4900)):
        pixels[top : top + 300, left : left + 40] = rng.integers(0, 256, (300, 40), np.uint8)
    image = CalsImage(SHEET_WIDTH, SHEET_HEIGHT, stride,
                      pixels.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8)), 400, 400, 0, None, 0)
    assert library.cals_save_file(str(path).encode(), ctypes.byref(image), 130, None) == 1


def test_windows_of_a_large_sheet_equal_a_full_load(library, tmp_path):
    sheet = tmp_path / "sheet.ct2"
    make_sheet(library, sheet)
    loaded = CalsImage()
    assert library.cals_load_file(str(sheet).encode(), None, ctypes.byref(loaded)) == 1
    try:
        rows = np.ctypeslib.as_array(loaded.pixels, (loaded.height, loaded.stride))
        dataset = gdal.OpenEx(str(sheet), allowed_drivers=["CALSF"])
        band = dataset.GetRasterBand(1)
        assert band.GetBlockSize() == [512, 512]
        # One tile, a window across four tiles, and the ragged corner at the far edge.
        for x, y, w, h in ((1024, 1024, 512, 512), (9900, 14800, 512, 512),
                           (39500, 29600, 500, 400), (4700, 29200, 700, 800)):
            window = band.ReadAsArray(x, y, w, h)
            full = np.unpackbits(rows[y : y + h], axis=1)[:, x : x + w]
            assert np.array_equal(window, full), (x, y)
    finally:
        library.cals_image_free(ctypes.byref(loaded))


def test_bad_files_give_gdal_errors(pages, tmp_path):
    for path in pages[:3]:
        data = path.read_bytes()
        for name, damaged in (("cut", data[: len(data) // 3]),
                              ("scrambled", data[:2200] + bytes(reversed(data[2200:])))):
            bad = tmp_path / f"{name}-{path.name}"
            bad.write_bytes(damaged)
            done = run("gdal_translate", "-q", "-of", "GTiff", bad, tmp_path / "bad.tif")
            # A refusal, never a crash (a signal gives a negative code).
            assert done.returncode == 1, (bad, done.returncode, done.stderr)
            assert "ERROR" in done.stderr, bad
