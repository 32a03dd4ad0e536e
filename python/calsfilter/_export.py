"""export: pages of files, bytes and arrays put together into one TIFF, PDF, PNG or CALS file,
the Group 4 code copied wherever no pixel changes."""

from __future__ import annotations

import dataclasses
import warnings
from typing import Any

import numpy as np

from . import _arguments, _native
from ._api import _check_target, _explain_create_failure, _explain_open_failure, _memory
from ._api import _has_mode, _packed_rows
from ._errors import Error, Result
from ._formats import format_code
from ._image import Image


@dataclasses.dataclass(frozen=True)
class ExportResult:
    """What an export wrote: ``data`` is the file's bytes when the target was None."""

    data: bytes | None
    pages: int
    copied_pages: int
    """Pages whose Group 4 code was copied as it was, without decoding and coding again."""
    warnings: tuple[str, ...] = ()
    """With ``salvage=True``: what was lost of each damaged page, in words."""
    notes: tuple[str, ...] = ()
    """What the write left out of pages whose data is whole (bytes after the end of a page's
    Group 4 data), and how a CALS file of another writer was read (leniently, as ``calstool
    repair`` mends it), in words."""


def _held_records(image: Image) -> tuple:
    """The records of a loaded image that a CALS header holds: those of its file that none
    holds are left out with a UserWarning naming them."""
    held = tuple((k, v) for k, v in image.records if _native.record_keyword(k) is not None)
    if len(held) != len(image.records):
        left = ", ".join(f"{k} {v}" for k, v in image.records if (k, v) not in held)
        warnings.warn(f"records that a CALS header does not hold are not kept: {left}",
                      stacklevel=4)
    return held


def image_item(pixels: Any, width: Any, dpi: Any, view_perspective: Any,
               records: Any, threshold: Any = None) -> tuple:
    """The native form of a page given as an Image, pixels or packed rows."""
    if isinstance(pixels, Image):
        packed, columns = pixels.packed, pixels.width
        dpi = pixels.dpi if dpi is None else dpi
        view_perspective = pixels.view_perspective if view_perspective is None else view_perspective
        records = _held_records(pixels) if records is None else records
    else:
        packed, columns = _packed_rows(pixels, width, threshold)
    x_dpi, y_dpi = _arguments.dpi_pair(200 if dpi is None else dpi)
    view = _arguments.view_perspective(0 if view_perspective is None else view_perspective)
    return ("image", packed, columns, x_dpi, y_dpi, view, _arguments.records(records))


def _source_item(source: Any, threshold: Any) -> tuple:
    if _arguments.is_path(source):
        return ("path", _arguments.path_bytes(source)[0])
    if isinstance(source, (Image, np.ndarray)) or _has_mode(source):
        return image_item(source, None, None, None, None, threshold)
    return ("memory", _memory(source))


def _as_list(sources: Any) -> list:
    single = (str, bytes, bytearray, memoryview, np.ndarray, Image)
    if (isinstance(sources, single) or _arguments.is_path(sources) or hasattr(sources, "read")
            or _has_mode(sources)):
        return [sources]
    return list(sources)


def _settings(pdfa: Any, upright: Any, verify: Any, threads: Any, max_pixels: Any, dpi: Any,
              view_perspective: Any, records: Any, salvage: Any) -> tuple:
    """The native form of an export's settings, each checked."""
    return (bool(pdfa), bool(upright), bool(verify), _arguments.threads(threads),
            _arguments.max_pixels(max_pixels),
            None if dpi is None else _arguments.dpi_pair(dpi),
            None if view_perspective is None else _arguments.view_perspective(view_perspective),
            _arguments.records(records), bool(salvage))


def write_document(items: list, target: Any, code: int, *, pdfa: bool = False,
                   upright: bool = False, verify: bool = True, threads: Any = None,
                   max_pixels: Any = None, dpi: Any = None, view_perspective: Any = None,
                   records: Any = None, salvage: bool = False) -> ExportResult:
    _check_target(target)
    path = _arguments.path_bytes(target) if target is not None and _arguments.is_path(target) \
        else None
    settings = _settings(pdfa, upright, verify, threads, max_pixels, dpi, view_perspective,
                         records, salvage)
    try:
        data, pages, copied, warnings, notes = _native.export_document(
            items, code, *settings, path[0] if path else None)
    except Error as error:
        if error.filename is None and path:
            error.filename = path[1]
        if path and error.filename == path[1] and error.code == Result.CREATE_FAILED:
            _explain_create_failure(path[1])
        elif error.filename and error.code == Result.OPEN_FAILED:
            _explain_open_failure(error.filename)
        raise
    if target is not None and path is None:
        target.write(data)
        data = None
    return ExportResult(data, pages, copied, tuple(warnings), tuple(notes))


def export(target: Any, sources: Any, *, format: str, pdfa: bool = False, upright: bool = False,
           verify: bool = True, threads: int | None = None, max_pixels: int | None = None,
           dpi: Any = None, view_perspective: Any = None, records: Any = None,
           threshold: int | None = None, salvage: bool = False) -> ExportResult:
    """Puts the pages of ``sources`` together into one file of ``format``: "tiff" (Group 4,
    one page per directory), "pdf" (one page per image), "png" (one page only), or "cals1",
    "cals2", "g4tile" (one page).

    ``sources`` is one source or a sequence of them: paths of CALS, Group 4 tile or bi-level
    TIFF files (every page of each), bytes or buffers of such files, Images, 2-D pixel arrays
    or PIL images, read as :func:`save` reads them (``threshold`` as there). Where no pixel has to change the Group 4 code is copied as it is, after
    decoding it once to check it (``verify=False`` skips the check); ``upright`` turns every
    page upright first; ``pdfa`` writes PDF/A-2b. ``dpi``, ``view_perspective`` and ``records``
    (CALS text records) are recorded on every page. ``target`` is a path, a binary file object
    or None for the bytes in the result. A failed export leaves an existing file at ``target``
    as it was. ``salvage`` keeps what still decodes of a damaged CALS, Group 4 tile or TIFF page
    or PDF image (the rest white) and says in ``warnings`` what was lost. The interpreter lock is released while
    the pages are read, coded and written.
    """
    code = format_code(format)
    items = [_source_item(source, threshold) for source in _as_list(sources)]
    if not items:
        raise ValueError("sources holds no page")
    return write_document(items, target, code, pdfa=pdfa, upright=upright, verify=verify,
                          threads=threads, max_pixels=max_pixels, dpi=dpi,
                          view_perspective=view_perspective, records=records, salvage=salvage)


def export_pages(sources: Any, *, format: str, pdfa: bool = False, upright: bool = False,
                 verify: bool = True, threads: int | None = None, max_pixels: int | None = None,
                 dpi: Any = None, view_perspective: Any = None, records: Any = None,
                 threshold: int | None = None, salvage: bool = False) -> list[ExportResult]:
    """Writes every page of ``sources`` as a file of its own, in any format :func:`export`
    writes (a multi-page TIFF split into one file a page), and returns what each is, in page
    order: an :class:`ExportResult` whose ``data`` is the file's bytes. The sources are read
    once; a page that fails raises, and nothing is returned. The other arguments are as for
    :func:`export`."""
    code = format_code(format)
    items = [_source_item(source, threshold) for source in _as_list(sources)]
    if not items:
        raise ValueError("sources holds no page")
    settings = _settings(pdfa, upright, verify, threads, max_pixels, dpi, view_perspective,
                         records, salvage)
    try:
        pages = _native.export_pages(items, code, *settings)
    except Error as error:
        if error.filename and error.code == Result.OPEN_FAILED:
            _explain_open_failure(error.filename)
        raise
    return [ExportResult(data, 1, int(copied), tuple(warnings), tuple(notes))
            for data, copied, warnings, notes in pages]
