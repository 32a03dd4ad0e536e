"""Fixtures: the corpus pages decoded once, the bundled samples, calstool and PBM reading."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

import calsfilter
from corpus import CORPUS, CORPUS_PAGES, TOP, read_tiff_page

SAMPLES = [TOP / "examples" / name for name in ("sample.ct1", "sample.ct2", "sample.g4")]


@pytest.fixture(scope="session")
def corpus_pixels():
    """name -> (pixels, dpi) of every corpus page, decoded from its strip once."""
    pages = {}
    for name in CORPUS_PAGES:
        page = read_tiff_page(CORPUS / name)
        pages[name] = (calsfilter.g4_decode(page.strip, page.width, page.height), page.dpi)
    return pages


@pytest.fixture(scope="session")
def calstool():
    """Our command-line tool, an independent reader and turner, when it is built."""
    found = os.environ.get("CALSTOOL") or shutil.which("calstool")
    for candidate in [found, TOP / "build" / "release" / "tools" / "calstool"]:
        if candidate and Path(candidate).is_file():
            return str(candidate)
    pytest.skip("calstool is not built")


def read_pbm(data: bytes) -> np.ndarray:
    """A raw PBM (P4) as a bool array, True = black."""
    fields = []
    position = 0
    while len(fields) < 3:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    assert fields[0] == b"P4"
    width, height = int(fields[1]), int(fields[2])
    rows = np.frombuffer(data, np.uint8, count=height * ((width + 7) // 8), offset=position + 1)
    bits = np.unpackbits(rows.reshape(height, -1), axis=1, count=width)
    return bits.astype(bool)


def run(command, **kwargs):
    return subprocess.run([str(part) for part in command], check=True, capture_output=True,
                          **kwargs)
