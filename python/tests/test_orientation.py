"""Image.upright() turns a page as its orientation says, as calstool --upright does."""

from __future__ import annotations

import numpy as np
import pytest

import calsfilter
from conftest import read_pbm, run


def asymmetric_page() -> np.ndarray:
    """A page that no turn or mirror maps onto itself, with a width of no whole byte."""
    page = np.random.default_rng(4).random((23, 37)) < 0.3
    page[0, :] = True
    page[:, 0] = True
    return page


@pytest.mark.parametrize("view", [0, 1, 2, 3, 4, 5, 7, 8])
def test_upright_turns_as_calstool_does(view, calstool, tmp_path):
    stored = asymmetric_page()
    path = tmp_path / "page.ct1"
    calsfilter.save(path, stored, format="cals1", view_perspective=view)
    image = calsfilter.load(path)
    assert image.view_perspective == view
    run([calstool, "convert", "--upright", path, tmp_path / "upright.pbm"])
    expected = read_pbm((tmp_path / "upright.pbm").read_bytes())
    upright = image.upright()
    np.testing.assert_array_equal(upright, expected)
    assert upright.flags.c_contiguous and upright.flags.writeable
    np.testing.assert_array_equal(image.pixels, stored)  # the image itself is not turned
