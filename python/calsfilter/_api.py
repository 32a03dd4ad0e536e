"""identify, load, save and the Group 4 codec: arguments checked here, work done natively."""

from __future__ import annotations

import errno
import os
from typing import Any

import numpy as np

from . import _arguments, _native
from ._errors import Error, Result, warn_of_reading
from ._formats import EXPORT_ONLY, format_code, format_of_code
from ._image import Image, Info


def _memory(source: Any) -> memoryview:
    """The bytes of a buffer or of a binary file object."""
    if hasattr(source, "read") and not isinstance(source, (bytes, bytearray, memoryview)):
        source = source.read()
    try:
        view = memoryview(source)
    except TypeError:
        raise TypeError("source must be a path (str or os.PathLike), bytes, an object with the "
                        f"buffer protocol or a binary file, not {type(source).__name__}") from None
    if not view.c_contiguous:
        raise ValueError("the source buffer must be contiguous")
    return view


def _explain_open_failure(shown: str) -> None:
    """Raises the OSError that opening the file raises (FileNotFoundError, PermissionError,
    IsADirectoryError, ...), when it does."""
    with open(shown, "rb"):
        pass


def _explain_create_failure(shown: str) -> None:
    """Raises the OSError that stands for a file that cannot be created, when one does."""
    folder = os.path.dirname(os.path.abspath(shown))
    if not os.path.isdir(folder):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), shown)
    if os.path.isdir(shown):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), shown)
    if not os.access(folder, os.W_OK):
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), shown)
    if os.path.exists(shown) and not os.access(shown, os.W_OK):
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), shown)


def _on_path(call, path: Any, *arguments: Any) -> Any:
    """Runs a native call on a path; its errors name the file, and a file that cannot be
    opened or created raises the OSError that says why."""
    raw, shown = _arguments.path_bytes(path)
    try:
        return call(raw, *arguments)
    except Error as error:
        error.filename = shown
        if os.path.isdir(shown):
            # The system opens a folder for reading; only its reads fail.
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), shown) from error
        if error.code == Result.OPEN_FAILED:
            _explain_open_failure(shown)
        elif error.code == Result.CREATE_FAILED:
            _explain_create_failure(shown)
        raise


def _info(described: tuple) -> Info:
    code, width, height, x_dpi, y_dpi, view = described
    return Info(format=format_of_code(code), format_name=_native.format_name(code) or "",
                width=width, height=height, x_dpi=x_dpi, y_dpi=y_dpi, view_perspective=view,
                format_code=code)


def identify(source: Any) -> Info:
    """Tells what a file is, from its content alone, without decoding it.

    ``source`` is a path (str or os.PathLike), bytes, any object with the buffer protocol
    (bytearray, memoryview, mmap, a numpy array), or a binary file object, which is read to
    its end. Raises FileNotFoundError (or the OSError that opening it raises) for a file that
    cannot be opened, and a :class:`calsfilter.FormatError` (a ValueError) for contents that
    are no CALS or Group 4 tile file."""
    if _arguments.is_path(source):
        described = _on_path(_native.identify_path, source)
    else:
        described = _native.identify_buffer(_memory(source))
    warn_of_reading()
    return _info(described)


def load(source: Any, *, max_pixels: int | None = None, threads: int | None = None) -> Image:
    """Loads the image of a CALS Type 1 or Type 2 file or a Group 4 tile file.

    ``source`` is as for :func:`identify`. ``max_pixels`` is the largest width x height that
    is decoded (by default 2200000000): a file that claims more fails with result
    IMAGE_TOO_LARGE before anything is allocated. ``threads`` decode the tiles of a tiled
    file (by default one per core); any number gives the same pixels. The interpreter lock is
    released while the file is read and decoded, so loads on several threads run at once.

    Raises FileNotFoundError (or the OSError of opening it) for a file that cannot be opened,
    :class:`calsfilter.FormatError` (a ValueError) for a damaged, cut or unknown file, and
    :class:`calsfilter.NoMemoryError` (a MemoryError) when the image does not fit in memory.
    The header of another CALS writer that ``calstool repair`` mends without a guess loads as
    the repaired file loads, with a :class:`calsfilter.ReadWarning` that names what was
    unusual (as :func:`identify` warns too)."""
    limit = _arguments.max_pixels(max_pixels)
    workers = _arguments.threads(threads)
    if _arguments.is_path(source):
        loaded = _on_path(_native.load_path, source, limit, workers)
    else:
        loaded = _native.load_buffer(_memory(source), limit, workers)
    warn_of_reading()
    code, packed, width, x_dpi, y_dpi, view, records = loaded
    return Image(packed, width, dpi=(x_dpi, y_dpi), view_perspective=view,
                 format=format_of_code(code), format_code=code, records=tuple(records))


def _has_mode(pixels: Any) -> bool:
    """A PIL image, or anything that says its mode the same way."""
    return isinstance(getattr(pixels, "mode", None), str) and hasattr(pixels, "convert")


def _mode_rows(page: Any, threshold: int) -> np.ndarray:
    """Packed rows of an image with a mode, read by its mode: "1" as its bits say (0 is black
    there), gray levels and colours by the threshold, never inverted."""
    if page.mode == "1":
        return _native.pack(~np.asarray(page, dtype=bool))
    gray = page if page.mode == "L" else page.convert("L")
    return _native.threshold(np.ascontiguousarray(np.asarray(gray, dtype=np.uint8)), threshold)


def _array_rows(pixels: np.ndarray, threshold: int | None) -> np.ndarray:
    """Packed rows of an array: bool is ink (True black); integers are 0 and 1 (nonzero black)
    unless ``threshold`` says they are gray levels (0 black, 255 white)."""
    if pixels.dtype == np.bool_:
        return _native.pack(pixels)
    if pixels.dtype.kind not in "ui":
        raise TypeError(f"pixels must be a bool or integer array, not {pixels.dtype}")
    if pixels.ndim != 2:
        raise ValueError(f"pixels must be a 2-D array (height, width), not {pixels.ndim}-D")
    low, high = int(pixels.min()), int(pixels.max())
    if threshold is None:
        if low < 0 or high > 1:
            raise ValueError(f"pixels hold values from {low} to {high}, not only 0 and 1: pass "
                             f"threshold= (for example threshold={_native.DEFAULT_THRESHOLD}) "
                             "to read them as gray levels, 0 black")
        return _native.pack(pixels if pixels.dtype == np.uint8 else pixels.astype(bool))
    if low < 0 or high > 255:
        raise ValueError(f"gray levels run from 0 to 255; pixels hold {low} to {high}")
    return _native.threshold(np.ascontiguousarray(pixels, dtype=np.uint8), threshold)


def _threshold_level(threshold: Any) -> int:
    """A gray level from 1 to 256, or "auto": the level the page's own gray levels call for."""
    if threshold == "auto":
        return _native.AUTOMATIC_THRESHOLD
    return _arguments.integer(threshold, "threshold", 1, 256)


def _packed_rows(pixels: Any, width: Any, threshold: Any = None) -> tuple[np.ndarray, int]:
    """(packed rows, width) of the pixels a caller gives: an image with a mode by its mode,
    arrays of pixels by the rules of :func:`save`, packed rows as they are where each row is
    one run of bytes."""
    level = None if threshold is None else _threshold_level(threshold)
    if width is None:
        if _has_mode(pixels):
            packed = _mode_rows(pixels, level or _native.DEFAULT_THRESHOLD)
            return packed, pixels.size[0]
        if not isinstance(pixels, np.ndarray):
            pixels = np.asarray(pixels)
        if pixels.size == 0:
            raise ValueError(f"pixels is empty: shape {pixels.shape}")
        return _array_rows(pixels, level), pixels.shape[1]
    width = _arguments.integer(width, "width", 1, _arguments.INT32_MAX)
    if not isinstance(pixels, np.ndarray):
        raise TypeError(f"packed rows must be a uint8 numpy array, not {type(pixels).__name__}")
    if pixels.dtype != np.uint8:
        raise TypeError(f"packed rows must be a uint8 array, not {pixels.dtype}")
    if pixels.ndim != 2:
        raise ValueError(f"packed rows must be a 2-D array (height, stride), not {pixels.ndim}-D")
    if pixels.size == 0:
        raise ValueError(f"packed rows are empty: shape {pixels.shape}")
    if pixels.strides[1] != 1 or pixels.strides[0] < pixels.shape[1]:
        pixels = np.ascontiguousarray(pixels)
    return pixels, width


def _check_target(target: Any) -> None:
    if not (target is None or _arguments.is_path(target) or hasattr(target, "write")):
        raise TypeError("target must be a path (str or os.PathLike), None or a binary file, "
                        f"not {type(target).__name__}")


def save(target: Any, pixels: Any, *, format: str, dpi: Any = None, view_perspective: Any = None,
         threads: int | None = None, width: int | None = None,
         records: Any = None, threshold: int | None = None) -> bytes | None:
    """Saves a bi-level image as ``format``: "cals1" (CALS Type 1), "cals2" (CALS Type 2 with
    its text header), "g4tile" (Group 4 tile file), or through the exports "tiff" (Group 4),
    "pdf" or "png" (1-bit grayscale); :func:`calsfilter.export` writes several pages.

    ``target`` is a path (str or os.PathLike), a binary file object, or None to have the
    file's bytes returned. ``pixels`` is, in any memory layout:

    - a 2-D bool array of shape (height, width): ink, True is black;
    - a 2-D integer array of 0 and 1: nonzero is black; an integer array holding other values
      is refused unless ``threshold`` is given, which reads it as gray levels (0 black, 255
      white): a level below ``threshold`` (1 to 256) is black, or with ``threshold="auto"``
      the level that the page's own gray levels call for (Otsu's);
    - an image with a mode (a PIL image), read by its mode: "1" as its bits, "L" and every
      other mode as gray levels below ``threshold`` (by default 128);
    - with ``width=``, packed rows: a uint8 array of shape (height, stride), 1 bit per pixel,
      most significant bit first, 1 = black (bits beyond ``width`` are taken as white);
    - or an :class:`Image`, whose resolution, orientation and records are then the defaults.

    ``dpi`` is one resolution or (across, down), by default 200; ``view_perspective`` the
    orientation code to record in a CALS header, 0 to 8 (6 cannot be written to CALS),
    by default 0; ``records`` the CALS text records to write (a mapping or (keyword, value)
    pairs: srcdocid, dstdocid, txtfilid, figid, srcgph, doccls, notes, in any case; any other
    keyword raises :class:`calsfilter.FormatError` naming them); ``threads`` code the
    tiles of a tiled format (by default one per core). A refused save leaves an existing file
    at ``target`` untouched. The interpreter lock is released while the image is coded."""
    from ._export import image_item, write_document

    code = format_code(format)
    _check_target(target)
    if isinstance(pixels, Image) and width is not None:
        raise TypeError("width= is for packed rows; an Image knows its width")
    item = image_item(pixels, width, dpi, view_perspective, records, threshold)
    if code in EXPORT_ONLY:
        return write_document([item], target, code, threads=threads).data
    _, packed, columns, x_dpi, y_dpi, view, pairs = item
    workers = _arguments.threads(threads)
    if target is not None and _arguments.is_path(target):
        _on_path(_native.save_path, target, packed, columns, code, x_dpi, y_dpi, view, pairs,
                 workers)
        return None
    data = _native.save_bytes(packed, columns, code, x_dpi, y_dpi, view, pairs, workers)
    if target is None:
        return data
    target.write(data)
    return None


def g4_decode(data: Any, width: int, height: int, *, packed: bool = False,
              max_pixels: int | None = None) -> np.ndarray:
    """Decodes one CCITT Group 4 (T.6) stream of ``width`` x ``height`` pixels.

    Returns a bool array (height, width), True = black, or with ``packed=True`` the packed
    rows, uint8 (height, stride). ``max_pixels`` limits width x height as for :func:`load`.
    Damaged data raises :class:`calsfilter.FormatError`."""
    columns = _arguments.integer(width, "width", 1, _arguments.INT32_MAX)
    rows = _arguments.integer(height, "height", 1, _arguments.INT32_MAX)
    decoded = _native.g4_decode(_memory(data), columns, rows, _arguments.max_pixels(max_pixels))
    return decoded if packed else _native.unpack(decoded, columns)


def g4_encode(pixels: Any, *, width: int | None = None) -> bytes:
    """Codes a bi-level image as one CCITT Group 4 (T.6) stream and returns it.

    ``pixels`` (and ``width`` for packed rows) are as for :func:`save`."""
    rows, columns = _packed_rows(pixels, width)
    return _native.g4_encode(rows, columns)
