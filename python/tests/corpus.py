"""The corpus pages of tests/data: single-strip Group 4 TIFFs, read without any TIFF library
(the strip is handed to calsfilter.g4_decode). Used by the tests and the benchmark."""

from __future__ import annotations

import dataclasses
import struct
from pathlib import Path

TOP = Path(__file__).resolve().parents[2]
CORPUS = TOP / "tests" / "data"
CORPUS_PAGES = sorted(path.name for path in CORPUS.glob("*.tif"))

# TIFF tags and field types read here.
IMAGE_WIDTH, IMAGE_LENGTH, COMPRESSION = 256, 257, 259
STRIP_OFFSETS, STRIP_BYTE_COUNTS, X_RESOLUTION = 273, 279, 282
COMPRESSION_GROUP4 = 4
FIELD_SIZES = {3: 2, 4: 4, 5: 8}  # SHORT, LONG, RATIONAL
FIELD_CODES = {3: "H", 4: "I", 5: "II"}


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
    (directory,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[directory:directory + 2])
    tags = {}
    for index in range(count):
        start = directory + 2 + 12 * index
        tag, kind, values, value = struct.unpack(order + "HHI4s", data[start:start + 12])
        if kind not in FIELD_CODES:
            continue
        size = FIELD_SIZES[kind] * values
        raw = value if size <= 4 else data[struct.unpack(order + "I", value)[0]:][:size]
        tags[tag] = struct.unpack(order + FIELD_CODES[kind] * values, raw[:size])
    if tags[COMPRESSION] != (COMPRESSION_GROUP4,) or len(tags[STRIP_OFFSETS]) != 1:
        raise ValueError(f"{path.name}: not one strip of Group 4 data")
    offset, length = tags[STRIP_OFFSETS][0], tags[STRIP_BYTE_COUNTS][0]
    numerator, denominator = tags[X_RESOLUTION][:2]
    return TiffPage(path.name, tags[IMAGE_WIDTH][0], tags[IMAGE_LENGTH][0],
                    round(numerator / denominator), data[offset:offset + length])
