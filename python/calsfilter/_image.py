"""Info and Image: what identify and load give."""

from __future__ import annotations

import dataclasses
from typing import Any

import numpy as np

from . import _native


@dataclasses.dataclass(frozen=True)
class Info:
    """What identification tells of a file, before anything is decoded.

    ``format`` is the name that :func:`calsfilter.save` takes ("cals1", "cals2", "g4tile"),
    ``format_name`` the library's name for it ("CALS Raster", "CCITT G4,Tiled", "CCITT G4"),
    ``format_code`` its code (50, 130, 129). ``view_perspective`` is the orientation code, 0 to
    8: 0 is upright."""

    format: str
    format_name: str
    width: int
    height: int
    x_dpi: int
    y_dpi: int
    view_perspective: int
    format_code: int


class Image:
    """A loaded bi-level image. It does not change: ``packed`` and ``pixels`` are read-only
    arrays (copy them to edit), and every attribute is fixed at load.

    ``packed`` holds the rows as the library decoded them, 1 bit per pixel, most significant
    bit first, 1 = black, a uint8 array of shape (height, stride), without a copy.
    ``pixels`` is the same image as a bool array of shape (height, width), True = black, made
    on first use and kept."""

    __slots__ = ("_packed", "_width", "_dpi", "_view_perspective", "_format", "_format_code",
                 "_records", "_pixels")

    def __init__(self, packed: np.ndarray, width: int, *, dpi: tuple[int, int],
                 view_perspective: int, format: str, format_code: int,
                 records: tuple[tuple[str, str], ...] = ()):
        packed.flags.writeable = False
        self._packed = packed
        self._width = int(width)
        self._dpi = (int(dpi[0]), int(dpi[1]))
        self._view_perspective = int(view_perspective)
        self._format = format
        self._format_code = int(format_code)
        self._records = tuple((str(k), str(v)) for k, v in records)
        self._pixels: np.ndarray | None = None

    @property
    def width(self) -> int:
        """Pixels across, as stored."""
        return self._width

    @property
    def height(self) -> int:
        """Rows, as stored."""
        return self._packed.shape[0]

    @property
    def shape(self) -> tuple[int, int]:
        """(height, width), the shape of ``pixels``."""
        return (self.height, self._width)

    @property
    def stride(self) -> int:
        """Bytes from one packed row to the next."""
        return self._packed.shape[1]

    @property
    def packed(self) -> np.ndarray:
        """The packed rows: uint8, shape (height, stride), read-only, no copy."""
        return self._packed

    @property
    def pixels(self) -> np.ndarray:
        """The pixels: bool, shape (height, width), True = black, read-only."""
        if self._pixels is None:
            pixels = _native.unpack(self._packed, self._width)
            pixels.flags.writeable = False
            self._pixels = pixels
        return self._pixels

    @property
    def dpi(self) -> tuple[int, int]:
        """(across, down) in dots per inch."""
        return self._dpi

    @property
    def view_perspective(self) -> int:
        """The orientation code, 0 to 8: 0 is upright; see :meth:`upright`."""
        return self._view_perspective

    @property
    def format(self) -> str:
        """The format the image was loaded from: "cals1", "cals2" or "g4tile"."""
        return self._format

    @property
    def format_code(self) -> int:
        """The library's code of that format: 50, 130 or 129."""
        return self._format_code

    @property
    def records(self) -> tuple[tuple[str, str], ...]:
        """The CALS text records as (keyword, value), in file order; none for a tile file."""
        return self._records

    def record(self, keyword: str, default: str | None = None) -> str | None:
        """The value of the CALS record ``keyword`` (compared exactly), or ``default``."""
        for key, value in self._records:
            if key == keyword:
                return value
        return default

    def upright(self) -> np.ndarray:
        """The pixels turned so that the page stands as its orientation says it is viewed: a
        new bool array, (width, height) for the orientations that turn the page by a quarter."""
        return _native.upright(self._packed, self._width, self._view_perspective)

    def save(self, target: Any = None, *, format: str | None = None,
             threads: int | None = None) -> bytes | None:
        """Saves the image with its resolution, orientation and records; ``format`` defaults
        to the one it was loaded from. See :func:`calsfilter.save`. Records of the file it was
        loaded from that no CALS header holds are left out with a :class:`UserWarning` that
        names them."""
        from ._api import save

        return save(target, self, format=format or self._format, threads=threads)

    def __array__(self, dtype: Any = None) -> np.ndarray:
        return self.pixels if dtype is None else self.pixels.astype(dtype)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Image):
            return NotImplemented
        same_metadata = (self.shape, self._dpi, self._view_perspective, self._format,
                         self._records) == (other.shape, other._dpi, other._view_perspective,
                                            other._format, other._records)
        return same_metadata and np.array_equal(self.pixels, other.pixels)

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        return (f"Image(format={self._format!r}, width={self._width}, height={self.height}, "
                f"dpi={self._dpi}, view_perspective={self._view_perspective})")

    def __reduce__(self):
        # The packed rows travel as they are; the pixels are made again on the other side.
        return (_rebuild_image, (self._packed, self._width, self._dpi,
                                 self._view_perspective, self._format, self._format_code,
                                 self._records))


def _rebuild_image(packed, width, dpi, view_perspective, format, format_code, records):
    return Image(packed, width, dpi=dpi, view_perspective=view_perspective, format=format,
                 format_code=format_code, records=records)
