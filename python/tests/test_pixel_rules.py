"""One rule for each kind of pixels a page is given as: bool arrays are ink, 0/1 integer arrays
nonzero black, gray levels by threshold= (0 black), PIL images by their mode."""

from __future__ import annotations

import numpy as np
import pytest
from PIL import Image as PilImage

import calsfilter


def square_page(white: int = 255, black: int = 0, dtype=np.uint8) -> np.ndarray:
    """100 x 100 white with a black 20 x 20 square: 400 black pixels."""
    page = np.full((100, 100), white, dtype=dtype)
    page[40:60, 30:50] = black
    return page


def black_count(data: bytes) -> int:
    return int(calsfilter.load(data).pixels.sum())


GIVEN_PAGES = {
    "bool ink": (lambda: square_page(False, True, bool), {}),
    "uint8 0/1": (lambda: square_page(0, 1), {}),
    "int64 0/1": (lambda: square_page(0, 1, np.int64), {}),
    "uint16 0/1": (lambda: square_page(0, 1, np.uint16), {}),
    "uint32 0/1": (lambda: square_page(0, 1, np.uint32), {}),
    "uint16 gray with threshold": (lambda: square_page(dtype=np.uint16), {"threshold": 128}),
    "gray with threshold": (lambda: square_page(), {"threshold": 128}),
    "gray int32 with threshold": (lambda: square_page(dtype=np.int32), {"threshold": 128}),
    "PIL mode L": (lambda: PilImage.fromarray(square_page(), "L"), {}),
    "PIL mode 1": (lambda: PilImage.fromarray(square_page() > 0), {}),
    "PIL mode RGB": (lambda: PilImage.fromarray(square_page(), "L").convert("RGB"), {}),
    "PIL mode P": (lambda: PilImage.fromarray(square_page(), "L").convert("P"), {}),
}


@pytest.mark.parametrize("label", GIVEN_PAGES)
def test_every_kind_of_page_gives_the_square(label):
    make, options = GIVEN_PAGES[label]
    assert black_count(calsfilter.save(None, make(), format="cals1", **options)) == 400
    exported = calsfilter.export(None, make(), format="cals2", **options).data
    assert black_count(exported) == 400


def test_gray_levels_without_threshold_are_refused_not_inverted():
    with pytest.raises(ValueError, match="threshold=128"):
        calsfilter.save(None, square_page(), format="cals1")
    with pytest.raises(ValueError, match="0 and 1"):
        calsfilter.save(None, square_page(0, 255), format="cals1")
    with pytest.raises(ValueError, match="threshold="):
        calsfilter.export(None, square_page(), format="tiff")


def test_the_threshold_is_the_first_white_level():
    gray = np.array([[0, 99, 100, 255]], dtype=np.uint8)
    image = calsfilter.load(calsfilter.save(None, gray, format="cals1", threshold=100))
    assert image.pixels.tolist() == [[True, True, False, False]]
    dark = PilImage.fromarray(np.full((4, 4), 140, dtype=np.uint8), "L")
    assert black_count(calsfilter.save(None, dark, format="cals1")) == 0
    assert black_count(calsfilter.save(None, dark, format="cals1", threshold=141)) == 16
    for bad in (0, 257):
        with pytest.raises(ValueError):
            calsfilter.save(None, square_page(), format="cals1", threshold=bad)
    with pytest.raises(ValueError, match="0 to 255"):
        calsfilter.save(None, square_page(white=300, dtype=np.int32), format="cals1",
                        threshold=128)


def test_an_automatic_threshold_finds_the_ink_of_a_faded_page():
    faded = square_page(white=230, black=150)
    assert black_count(calsfilter.save(None, faded, format="cals1", threshold=128)) == 0
    assert black_count(calsfilter.save(None, faded, format="cals1", threshold="auto")) == 400
    page = PilImage.fromarray(faded, "L")
    assert black_count(calsfilter.export(None, page, format="cals2", threshold="auto").data) == 400
    with pytest.raises((TypeError, ValueError)):
        calsfilter.save(None, faded, format="cals1", threshold="otsu")
