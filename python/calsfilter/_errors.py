"""The library's result codes and the exceptions that carry them."""

from __future__ import annotations

import enum
import warnings

from . import _native


# Every result code the library gives (the values its host sees), from the library's own table.
Result = enum.IntEnum("Result", _native.results(), module=__name__)
Result.__doc__ = "Every result code the library gives (the values its host sees)."


class Error(Exception):
    """A failure the library reported: ``code`` is its result code (a :class:`Result` where the
    code is known), ``message`` the library's sentence for it, ``filename`` the file concerned
    (or None for data in memory)."""

    def __init__(self, code: int, message: str | None = None, filename: str | None = None):
        try:
            code = Result(code)
        except ValueError:
            pass
        self.code = code
        self.message = message if message is not None else _native.strerror(int(code))
        self.filename = filename
        super().__init__(self.message)

    def __str__(self) -> str:
        text = f"{self.message} (result {int(self.code)})"
        return f"{self.filename}: {text}" if self.filename else text

    def __reduce__(self):
        # Across processes (ProcessPoolExecutor, Dask) an error keeps its code and file.
        return (type(self), (int(self.code), self.message, self.filename))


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


def warn_of_reading(stacklevel: int = 3) -> None:
    """Warns with the library's words where the call just made on this thread read its file
    leniently."""
    words = _native.last_read_warning()
    if words is not None:
        warnings.warn(words, ReadWarning, stacklevel=stacklevel)


_FILE_RESULTS = {Result.WRITE_FAILED, Result.NO_FILE_NAME, Result.OPEN_FAILED,
                 Result.CREATE_FAILED, Result.SHORT_WRITE}
_MEMORY_RESULTS = {Result.NO_MEMORY, Result.CODEC_NO_MEMORY}


def error_for(code: int, detail: str | None = None, filename: str | None = None,
              reason: str | None = None) -> Error:
    """The exception for a failed result code: the library's sentence that says why
    (``reason``, else the result's general sentence), with the words of the image library
    that an export used, if any (the native module raises what this returns)."""
    message = reason or _native.strerror(code)
    if detail and detail not in message:
        message = f"{message.rstrip('.')}: {detail}"
    if code in _FILE_RESULTS:
        kind = FileError
    elif code in _MEMORY_RESULTS:
        kind = NoMemoryError
    else:
        kind = FormatError
    return kind(code, message, filename)
