"""export, and save to the export formats: TIFF, PDF and PNG from files, bytes and arrays, the
Group 4 code copied where no pixel changes."""

from __future__ import annotations

import numpy as np
import pytest

import calsfilter
from conftest import SAMPLES, read_pbm, run


def pixels_of(path, calstool, tmp_path):
    """The first page of a TIFF or PNG file as calstool reads it (libtiff, libpng)."""
    run([calstool, "convert", path, tmp_path / "page.pbm"])
    return read_pbm((tmp_path / "page.pbm").read_bytes())


@pytest.mark.parametrize("format", ["tiff", "png"])
def test_save_to_an_export_format_keeps_every_pixel(corpus_pixels, format, calstool, tmp_path):
    pixels, dpi = corpus_pixels["mime-02.tif"]
    path = tmp_path / f"page.{format}"
    assert calsfilter.save(path, pixels, format=format, dpi=dpi) is None
    assert path.read_bytes() == calsfilter.save(None, pixels, format=format, dpi=dpi)
    np.testing.assert_array_equal(pixels_of(path, calstool, tmp_path), pixels)


def test_save_to_pdf_writes_one_page():
    data = calsfilter.save(None, calsfilter.load(SAMPLES[0]), format="pdf")
    assert data.startswith(b"%PDF-") and b"/CCITTFaxDecode" in data


def test_export_copies_the_code_of_every_page(tmp_path):
    result = calsfilter.export(tmp_path / "all.tif", SAMPLES, format="tiff")
    assert (result.data, result.pages, result.copied_pages) == (None, 3, 3)
    # A page of the TIFF back to CALS Type 1: the same pixels as the sample.
    single = calsfilter.export(None, SAMPLES[1], format="tiff").data
    back = calsfilter.load(calsfilter.export(None, single, format="cals1").data)
    np.testing.assert_array_equal(back.pixels, calsfilter.load(SAMPLES[1]).pixels)


def test_export_takes_files_bytes_images_and_arrays():
    image = calsfilter.load(SAMPLES[2])
    with open(SAMPLES[0], "rb") as file:
        sources = [SAMPLES[0], SAMPLES[1].read_bytes(), image, image.pixels, file]
        result = calsfilter.export(None, sources, format="pdf", verify=False, threads=2)
    assert result.pages == 5 and result.data.startswith(b"%PDF-")
    assert result.data.count(b"/Type /Page\n") + result.data.count(b"/Type /Page ") <= 5


def test_export_records_resolution_and_records_on_every_page():
    result = calsfilter.export(None, SAMPLES[0], format="cals2", dpi=400,
                               records={"notes": "sheet 2 of 7"})
    image = calsfilter.load(result.data)
    assert image.dpi == (400, 400) and image.record("notes") == "sheet 2 of 7"
    np.testing.assert_array_equal(image.pixels, calsfilter.load(SAMPLES[0]).pixels)


def test_export_refusals(tmp_path):
    with pytest.raises(calsfilter.FormatError) as raised:
        calsfilter.export(None, SAMPLES[:2], format="png")
    assert raised.value.code == calsfilter.Result.NOT_SUPPORTED
    assert "one page" in str(raised.value)
    with pytest.raises(FileNotFoundError):
        calsfilter.export(None, [SAMPLES[0], tmp_path / "missing.cal"], format="pdf")
    with pytest.raises(calsfilter.FormatError):
        calsfilter.export(None, [SAMPLES[0], b"not a drawing" * 50], format="pdf")
    with pytest.raises(calsfilter.FormatError):
        calsfilter.export(None, SAMPLES[0].read_bytes()[:5000], format="tiff")
    with pytest.raises(ValueError, match="no page"):
        calsfilter.export(None, [], format="tiff")
    with pytest.raises(FileNotFoundError):
        calsfilter.export(tmp_path / "no" / "out.pdf", SAMPLES[0], format="pdf")
    kept = tmp_path / "kept.png"
    kept.write_bytes(b"precious")
    with pytest.raises(calsfilter.FormatError):
        calsfilter.export(kept, SAMPLES, format="png")
    assert kept.read_bytes() == b"precious"
