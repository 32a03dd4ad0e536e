"""calsfilter: bi-level images in CALS raster files (Type 1 and Type 2) and Group 4 tile files,
as numpy arrays."""

import dataclasses
import enum
import os
from typing import Any, Iterable, Literal, Mapping, Protocol, Union

import numpy as np
import numpy.typing as npt

__version__: str

FormatName = Literal["cals1", "cals2", "g4tile", "tiff", "pdf", "png"]
"""The names of the formats that save and export write."""

LoadFormatName = Literal["cals1", "cals2", "g4tile"]
"""The names of the formats that identify and load read."""

SAVE_FORMATS: Mapping[FormatName, int]
"""Each format name that save and export take, with the library's code of the format."""

FORMATS: tuple[FormatName, ...]
"""The format names that save and export write: "cals1", "cals2", "g4tile", "tiff", "pdf",
"png"."""

LOAD_FORMATS: tuple[LoadFormatName, ...]
"""The formats that identify and load read: "cals1", "cals2", "g4tile"."""

class _Buffer(Protocol):
    def __buffer__(self, flags: int, /) -> memoryview: ...

class _Readable(Protocol):
    def read(self, size: int = ..., /) -> bytes: ...

class _Writable(Protocol):
    def write(self, data: bytes, /) -> Any: ...

_Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, _Buffer,
               _Readable]
"""A path, bytes, any object with the buffer protocol, or a binary file object."""

_Target = Union[str, os.PathLike[str], os.PathLike[bytes], _Writable, None]
"""A path, a binary file object, or None for the file's bytes."""

_Pixels = Union[npt.NDArray[np.bool_], npt.NDArray[np.uint8]]
_Dpi = Union[int, tuple[int, int]]
_Records = Union[Mapping[str, str], Iterable[tuple[str, str]]]

class Result(enum.IntEnum):
    """Every result code the library gives (the values its host sees)."""

    OK = 1
    NO_MEMORY = -1
    WRITE_FAILED = -5
    READ_FAILED = -7
    NO_FILE_NAME = -8
    BAD_FORMAT = -9
    OPEN_FAILED = -10
    NOT_SUPPORTED = -13
    CREATE_FAILED = -14
    UNKNOWN_FORMAT = -16
    BAD_BITS_PER_PIXEL = -27
    INVALID_CODE = -101
    RUN_PAST_LINE_END = -102
    DATA_ENDED_EARLY = -103
    UNCOMPRESSED_MODE = -104
    BAD_ARGUMENTS = -105
    CODEC_NO_MEMORY = -110
    SHORT_READ = -111
    SHORT_WRITE = -112
    IMAGE_TOO_LARGE = -113
    INVALID_ARGUMENT = -120

class Error(Exception):
    """A failure the library reported."""

    code: Union[Result, int]
    """The result code."""
    message: str
    """The library's sentence for the code."""
    filename: Union[str, None]
    """The file concerned, or None for data in memory."""
    def __init__(self, code: int, message: Union[str, None] = ...,
                 filename: Union[str, None] = ...) -> None: ...

class FormatError(Error, ValueError):
    """The data is not a file of the formats, is damaged or cut short, or the image cannot be
    held in the format asked for."""

class FileError(Error, OSError):
    """A file could not be opened, created or written."""

class NoMemoryError(Error, MemoryError):
    """The library could not obtain the memory that the image needs."""

class ReadWarning(UserWarning):
    """A file that the library read leniently: the header of another CALS writer that
    ``calstool repair`` mends without a guess, read as the repaired file reads. The message
    names what was unusual."""

@dataclasses.dataclass(frozen=True)
class Info:
    """What identification tells of a file, before anything is decoded. Pickles."""

    format: LoadFormatName
    """"cals1", "cals2" or "g4tile": the name that save takes."""
    format_name: str
    """The library's name: "CALS Raster", "CCITT G4,Tiled" or "CCITT G4"."""
    width: int
    height: int
    x_dpi: int
    y_dpi: int
    view_perspective: int
    """The orientation code, 0 to 8; 0 is upright."""
    format_code: int
    """The library's code of the format: 50, 130 or 129."""

class Image:
    """A loaded bi-level image; it does not change, and it pickles."""

    def __init__(self, packed: npt.NDArray[np.uint8], width: int, *, dpi: tuple[int, int],
                 view_perspective: int, format: LoadFormatName, format_code: int,
                 records: tuple[tuple[str, str], ...] = ...) -> None:
        """An image of packed rows (uint8, height x stride, 1 = black), which it keeps
        read-only; load makes them."""
    @property
    def width(self) -> int:
        """_Pixels across, as stored."""
    @property
    def height(self) -> int:
        """Rows, as stored."""
    @property
    def shape(self) -> tuple[int, int]:
        """(height, width), the shape of pixels."""
    @property
    def stride(self) -> int:
        """Bytes from one packed row to the next."""
    @property
    def packed(self) -> npt.NDArray[np.uint8]:
        """The packed rows, uint8 (height, stride), 1 bit per pixel, most significant bit
        first, 1 = black; read-only, without a copy."""
    @property
    def pixels(self) -> npt.NDArray[np.bool_]:
        """The pixels, bool (height, width), True = black; read-only, made on first use."""
    @property
    def dpi(self) -> tuple[int, int]:
        """(across, down) in dots per inch."""
    @property
    def view_perspective(self) -> int:
        """The orientation code, 0 to 8; 0 is upright."""
    @property
    def format(self) -> LoadFormatName:
        """The format loaded from: "cals1", "cals2" or "g4tile"."""
    @property
    def format_code(self) -> int:
        """The library's code of that format: 50, 130 or 129."""
    @property
    def records(self) -> tuple[tuple[str, str], ...]:
        """The CALS text records as (keyword, value), in file order."""
    def record(self, keyword: str, default: Union[str, None] = None) -> Union[str, None]:
        """The value of the CALS record keyword, or default."""
    def upright(self) -> npt.NDArray[np.bool_]:
        """The pixels turned upright as the orientation says: a new bool array."""
    def save(self, target: _Target = None, *, format: Union[FormatName, None] = None,
             threads: Union[int, None] = None) -> Union[bytes, None]:
        """Saves the image with its resolution, orientation and records; format defaults to
        the one it was loaded from."""
    def __array__(self, dtype: Any = None) -> npt.NDArray[Any]: ...

def identify(source: _Source) -> Info:
    """Tells what a file is, from its content alone, without decoding it.

    Raises FileNotFoundError (or the OSError of opening it) for a file that cannot be opened,
    and FormatError for contents that are no CALS or Group 4 tile file."""

def load(source: _Source, *, max_pixels: Union[int, None] = None,
         threads: Union[int, None] = None) -> Image:
    """Loads the image of a CALS Type 1 or Type 2 file or a Group 4 tile file.

    max_pixels: the largest width x height decoded (default 2200000000); threads: tile
    decoding threads (default one per 32 tiles, at most one per core). The interpreter lock is released meanwhile."""

def save(target: _Target, pixels: Union[_Pixels, Image], *, format: FormatName,
         dpi: Union[_Dpi, None] = None, view_perspective: Union[int, None] = None,
         threads: Union[int, None] = None, width: Union[int, None] = None,
         records: Union[_Records, None] = None,
         threshold: Union[int, Literal["auto"], None] = None) -> Union[bytes, None]:
    """Saves a bi-level image as "cals1", "cals2", "g4tile", or through the exports as "tiff"
    (Group 4), "pdf" or "png" (1-bit grayscale).

    pixels: a 2-D bool array (True = black); a 2-D integer array of 0 and 1 (nonzero =
    black), or of gray levels (0 = black) with threshold= (a level below it is black); a PIL
    image, read by its mode (gray levels below threshold, by default 128); packed rows
    (uint8, height x stride) with width=; or an Image. dpi (default 200), view_perspective (default 0) and records
    (CALS text records) are recorded in the file. Returns the file's bytes when target is
    None. The interpreter lock is released meanwhile."""

@dataclasses.dataclass(frozen=True)
class ExportResult:
    """What an export wrote."""

    data: Union[bytes, None]
    """The file's bytes when the target was None."""
    pages: int
    copied_pages: int
    """Pages whose Group 4 code was copied as it was, without decoding and coding again."""
    warnings: tuple[str, ...] = ()
    """With salvage=True: what was lost of each damaged page, in words."""
    notes: tuple[str, ...] = ()
    """What the write left out of pages whose data is whole, and how a CALS file of another
    writer was read (leniently, as calstool repair mends it), in words."""

def export(target: _Target, sources: Union[_Source, Image, _Pixels, Iterable[Union[_Source, Image, _Pixels]]],
           *, format: FormatName, pdfa: bool = False, upright: bool = False,
           verify: bool = True, threads: Union[int, None] = None,
           max_pixels: Union[int, None] = None, dpi: Union[_Dpi, None] = None,
           view_perspective: Union[int, None] = None,
           records: Union[_Records, None] = None,
           threshold: Union[int, Literal["auto"], None] = None,
           salvage: bool = False) -> ExportResult:
    """Puts the pages of sources (files of every page, bytes, Images, pixel arrays) together
    into one "tiff", "pdf", "png" (one page), or CALS or tile file (one page). The Group 4
    code is copied where no pixel changes, after decoding it once to check it unless
    verify=False; upright turns the pages, pdfa writes PDF/A-2b; dpi, view_perspective and
    records are recorded on every page; threshold reads gray pixels as save does. The
    interpreter lock is released meanwhile."""

def export_pages(sources: Union[_Source, Image, _Pixels,
                                    Iterable[Union[_Source, Image, _Pixels]]],
                 *, format: FormatName, pdfa: bool = False, upright: bool = False,
                 verify: bool = True, threads: Union[int, None] = None,
                 max_pixels: Union[int, None] = None, dpi: Union[_Dpi, None] = None,
                 view_perspective: Union[int, None] = None,
                 records: Union[_Records, None] = None,
                 threshold: Union[int, Literal["auto"], None] = None,
                 salvage: bool = False) -> list[ExportResult]:
    """Every page of sources as a file of its own in format, in page order: each an
    ExportResult whose data is the file's bytes; the other arguments are as for export."""

def g4_decode(data: Union[bytes, bytearray, memoryview, _Buffer], width: int, height: int, *,
              packed: bool = False,
              max_pixels: Union[int, None] = None) -> npt.NDArray[Any]:
    """Decodes one CCITT Group 4 (T.6) stream: a bool array (height, width), or the packed
    rows with packed=True."""

def g4_encode(pixels: _Pixels, *, width: Union[int, None] = None) -> bytes:
    """Codes a bi-level image (or packed rows with width=) as one CCITT Group 4 stream."""
