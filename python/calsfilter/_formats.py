"""The formats that save writes, by the names Python callers use, with the library's codes."""

from __future__ import annotations

from typing import Literal

# The names as types, for callers' annotations: a type checker refuses any other name.
FormatName = Literal["cals1", "cals2", "g4tile", "tiff", "pdf", "png"]
LoadFormatName = Literal["cals1", "cals2", "g4tile"]

# name -> format code. A format added to the library's savers or exports gets a row here.
SAVE_FORMATS: dict[str, int] = {
    "cals1": 50,
    "cals2": 130,
    "g4tile": 129,
    "tiff": 1001,
    "pdf": 1002,
    "png": 1003,
}

# The formats that only the exports write (a save of them goes through an export document).
EXPORT_ONLY: frozenset[int] = frozenset({1001, 1002, 1003})

# The names of the codes that identify and load report.
_NAMES_BY_CODE = {code: name for name, code in SAVE_FORMATS.items()}


def format_code(name: str) -> int:
    """The library's code for a format name; ValueError for a name that is not one."""
    if not isinstance(name, str):
        raise TypeError(f"format must be a str such as 'cals1', not {type(name).__name__}")
    try:
        return SAVE_FORMATS[name]
    except KeyError:
        known = ", ".join(repr(known) for known in SAVE_FORMATS)
        raise ValueError(f"unknown format {name!r}: use one of {known}") from None


def format_of_code(code: int) -> str:
    """The name of a format code that a load reports."""
    return _NAMES_BY_CODE.get(code, str(code))
