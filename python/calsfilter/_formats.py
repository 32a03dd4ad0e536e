"""The formats that save writes, by the names Python callers use, with the library's codes."""

from __future__ import annotations

# name -> format code. A format added to the library's savers gets a row here.
SAVE_FORMATS: dict[str, int] = {
    "cals1": 50,
    "cals2": 130,
    "g4tile": 129,
}

# The formats that identify and load recognise, by code.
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
