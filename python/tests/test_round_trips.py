"""Every corpus page saved in every format and loaded back, through memory and through files."""

from __future__ import annotations

import numpy as np
import pytest

import calsfilter
from conftest import CORPUS, CORPUS_PAGES, SAMPLES, read_pbm, run

RECORDS = {"srcdocid": "DRAWING 4711-B", "doccls": "UNCLASS", "notes": "revision C, sheet 2"}


def loaded_matches(image: calsfilter.Image, pixels: np.ndarray, format: str) -> None:
    height, width = pixels.shape
    assert image.height == height
    if format == "g4tile":
        # The tile file records whole bytes: a width that is not one loads with white columns.
        assert image.width == (width + 7) // 8 * 8
        assert not image.pixels[:, width:].any()
    else:
        assert image.width == width
    np.testing.assert_array_equal(image.pixels[:, :width], pixels)


def test_g4_decode_matches_libtiff(corpus_pixels, calstool, tmp_path):
    # calstool reads TIFF through libtiff, whose Group 4 decoder is the oracle here.
    for name in CORPUS_PAGES:
        run([calstool, "convert", CORPUS / name, tmp_path / "page.pbm"])
        expected = read_pbm((tmp_path / "page.pbm").read_bytes())
        np.testing.assert_array_equal(corpus_pixels[name][0], expected, err_msg=name)


@pytest.mark.parametrize("format", calsfilter.LOAD_FORMATS)
@pytest.mark.parametrize("name", CORPUS_PAGES)
def test_corpus_page_round_trip(corpus_pixels, name, format, tmp_path):
    pixels, dpi = corpus_pixels[name]
    data = calsfilter.save(None, pixels, format=format, dpi=dpi, records=RECORDS)
    image = calsfilter.load(data)
    loaded_matches(image, pixels, format)
    assert image.format == format
    assert image.dpi == (dpi, dpi)
    assert image.view_perspective == 0

    # The same file through a path, and identify agreeing with load.
    path = tmp_path / f"page.{format}"
    assert calsfilter.save(path, pixels, format=format, dpi=dpi, records=RECORDS) is None
    assert path.read_bytes() == data
    from_file = calsfilter.load(path)
    assert from_file == image
    info = calsfilter.identify(str(path))
    assert (info.format, info.width, info.height, info.x_dpi) == (
        format, image.width, image.height, dpi)
    if format != "g4tile":
        for keyword, value in RECORDS.items():
            assert image.record(keyword) == value


@pytest.mark.parametrize("format", calsfilter.LOAD_FORMATS)
def test_every_pixel_layout_saves_the_same_file(corpus_pixels, format):
    pixels, _ = corpus_pixels["refcard-1.tif"]
    pixels = pixels[:700, :1001]  # a width that is no whole number of bytes
    expected = calsfilter.save(None, pixels, format=format)
    packed = np.packbits(pixels, axis=1)
    fortran = np.asfortranarray(pixels)
    strided = np.zeros((pixels.shape[0] * 2, pixels.shape[1] * 3), bool)
    strided[::2, ::3] = pixels
    # Bits beyond the width count as white, whatever they hold.
    padded = packed.copy()
    padded[:, -1] |= 0x07
    wide = np.zeros((packed.shape[0], packed.shape[1] + 5), np.uint8)
    wide[:, :packed.shape[1]] = packed
    layouts = {
        "uint8 0/1": pixels.astype(np.uint8),
        "Fortran order": fortran,
        "strided view": strided[::2, ::3],
        "flipped twice": pixels[::-1][::-1],
        "list of rows": pixels[:40].tolist(),
    }
    for label, layout in layouts.items():
        want = expected if label != "list of rows" else calsfilter.save(None, pixels[:40],
                                                                          format=format)
        assert calsfilter.save(None, layout, format=format) == want, label
    for label, rows in {"packed": packed, "padding bits set": padded,
                        "rows wider than needed": wide, "column view": wide[:, :packed.shape[1]],
                        "non-contiguous rows": np.asfortranarray(packed)}.items():
        assert calsfilter.save(None, rows, width=1001, format=format) == expected, label


def test_packed_is_a_view_of_the_loaded_rows():
    image = calsfilter.load(SAMPLES[0])
    assert image.packed.dtype == np.uint8
    assert image.packed.shape == (image.height, image.stride)
    assert image.packed.base is not None and not image.packed.flags.owndata
    assert not image.packed.flags.writeable and not image.pixels.flags.writeable
    np.testing.assert_array_equal(np.unpackbits(image.packed, axis=1, count=image.width),
                                  image.pixels)
    assert image.pixels is image.pixels  # made once


def test_samples_load_alike_from_paths_bytes_buffers_and_files():
    images = [calsfilter.load(sample) for sample in SAMPLES]
    for sample, image in zip(SAMPLES, images):
        data = sample.read_bytes()
        with open(sample, "rb") as file:
            from_file = calsfilter.load(file)
        for source in (str(sample), data, bytearray(data), memoryview(data),
                       np.frombuffer(data, np.uint8)):
            assert calsfilter.load(source) == image
        assert from_file == image
        assert calsfilter.identify(data) == calsfilter.identify(sample)
    assert all(np.array_equal(image.pixels, images[0].pixels) for image in images)


def test_save_writes_to_a_file_object(tmp_path):
    pixels = calsfilter.load(SAMPLES[1]).pixels
    with open(tmp_path / "out.ct2", "wb") as file:
        assert calsfilter.save(file, pixels, format="cals2") is None
    assert (tmp_path / "out.ct2").read_bytes() == calsfilter.save(None, pixels, format="cals2")


def test_image_save_keeps_resolution_orientation_and_records():
    source = calsfilter.save(None, np.eye(64, 80, dtype=bool), format="cals1", dpi=(400, 400),
                             view_perspective=3, records=RECORDS)
    image = calsfilter.load(source)
    assert image.save() == source
    for format in calsfilter.LOAD_FORMATS:
        again = calsfilter.load(image.save(format=format))
        assert again.dpi == image.dpi
        np.testing.assert_array_equal(again.pixels[:, :80], image.pixels)
    cals2 = calsfilter.load(image.save(format="cals2"))
    assert cals2.view_perspective == 3
    assert cals2.record("rtype") == "2"
    descriptive = [record for record in image.records if record[0] != "rtype"]
    assert [record for record in cals2.records if record[0] != "rtype"] == descriptive
    # Arguments given to save win over the image's own.
    assert calsfilter.load(calsfilter.save(None, image, format="cals1", dpi=200)).dpi == (200, 200)


def test_g4_stream_round_trip(corpus_pixels):
    for name in ("tasn1-01.tif", "dither.tif"):
        pixels, _ = corpus_pixels[name]
        coded = calsfilter.g4_encode(pixels)
        np.testing.assert_array_equal(calsfilter.g4_decode(coded, *pixels.shape[::-1]), pixels)
        packed = calsfilter.g4_decode(coded, pixels.shape[1], pixels.shape[0], packed=True)
        assert calsfilter.g4_encode(packed, width=pixels.shape[1]) == coded
    odd = np.zeros((3, 13), bool)
    odd[1, ::2] = True
    np.testing.assert_array_equal(calsfilter.g4_decode(calsfilter.g4_encode(odd), 13, 3), odd)
