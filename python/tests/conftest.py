"""Fixtures: the corpus pages (single-strip Group 4 TIFFs in tests/data), decoded once, and
the bundled samples."""

from __future__ import annotations

import dataclasses
import os
import shutil
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

import calsfilter

TOP = Path(__file__).resolve().parents[2]
CORPUS = TOP / "tests" / "data"
SAMPLES = [TOP / "examples" / name for name in ("sample.ct1", "sample.ct2", "sample.g4")]


@dataclasses.dataclass
class TiffPage:
    name: str
    width: int
    height: int
    dpi: int
    strip: bytes  # the Group 4 stream of the whole page


def read_tiff_page(path: Path) -> TiffPage:
    """The one Group 4 strip of a corpus TIFF, with its size and resolution."""
    data = path.read_bytes()
    order = {b"II": "<", b"MM": ">"}[data[:2]]
    (first_directory,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[first_directory:first_directory + 2])
    tags = {}
    for index in range(count):
        entry = data[first_directory + 2 + 12 * index:first_directory + 14 + 12 * index]
        tag, kind, values, value = struct.unpack(order + "HHI4s", entry)
        size = {3: 2, 4: 4, 5: 8}.get(kind, 1) * values
        raw = value if size <= 4 else data[struct.unpack(order + "I", value)[0]:][:size]
        if kind == 3:
            tags[tag] = struct.unpack(order + "H" * values, raw[:2 * values])
        elif kind == 4:
            tags[tag] = struct.unpack(order + "I" * values, raw[:4 * values])
        elif kind == 5:
            tags[tag] = struct.unpack(order + "II" * values, raw[:8 * values])
    assert tags[259] == (4,), f"{path.name}: not Group 4"
    assert len(tags[273]) == 1, f"{path.name}: more than one strip"
    offset, length = tags[273][0], tags[279][0]
    numerator, denominator = tags[282][:2]
    return TiffPage(path.name, tags[256][0], tags[257][0], round(numerator / denominator),
                    data[offset:offset + length])


CORPUS_PAGES = sorted(path.name for path in CORPUS.glob("*.tif"))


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
