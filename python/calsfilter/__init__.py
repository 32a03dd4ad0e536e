"""calsfilter: bi-level images in CALS raster files (Type 1 and Type 2) and Group 4 tile files,
as numpy arrays.

    >>> import calsfilter
    >>> calsfilter.identify("drawing.ct2")
    Info(format='cals2', format_name='CCITT G4,Tiled', width=1696, height=1100, ...)
    >>> image = calsfilter.load("drawing.ct2")
    >>> image.pixels            # bool, (height, width), True = black
    >>> calsfilter.save("drawing.g4", image.pixels, format="g4tile", dpi=300)

Sources are paths, bytes or buffers; failures raise :class:`Error` subclasses that are also
ValueError, OSError or MemoryError as fits, and a missing file raises FileNotFoundError. The
interpreter lock is released while files are read, decoded, coded and written, and Info and
Image pickle, so threads, process pools and Dask all work.
"""

from ._api import g4_decode, g4_encode, identify, load, save
from ._errors import Error, FileError, FormatError, NoMemoryError, ReadWarning, Result
from ._export import ExportResult, export, export_pages
from ._formats import SAVE_FORMATS, FormatName, LoadFormatName
from ._image import Image, Info
from ._native import version as _library_version

__version__ = _library_version()

FORMATS: tuple[str, ...] = tuple(SAVE_FORMATS)
"""The format names that save and export write."""

LOAD_FORMATS: tuple[str, ...] = ("cals1", "cals2", "g4tile")
"""The formats that identify and load read (and save writes)."""

__all__ = [
    "Error",
    "ExportResult",
    "FileError",
    "FormatError",
    "FORMATS",
    "FormatName",
    "LOAD_FORMATS",
    "LoadFormatName",
    "Image",
    "Info",
    "NoMemoryError",
    "ReadWarning",
    "Result",
    "SAVE_FORMATS",
    "export",
    "export_pages",
    "g4_decode",
    "g4_encode",
    "identify",
    "load",
    "save",
]
