"""Checks of the arguments that callers pass, with messages that name the argument."""

from __future__ import annotations

import operator
import os
from typing import Any, Iterable, Mapping

from . import _native

INT32_MAX = 2**31 - 1
UINT64_MAX = 2**64 - 1


def integer(value: Any, name: str, low: int, high: int) -> int:
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    value = operator.index(value)
    if not low <= value <= high:
        raise ValueError(f"{name} must be from {low} to {high}, not {value}")
    return value


def threads(value: Any) -> int:
    """0 (one thread per core) for None."""
    return 0 if value is None else integer(value, "threads", 0, INT32_MAX)


def max_pixels(value: Any) -> int:
    """0 (the library's limit) for None."""
    return 0 if value is None else integer(value, "max_pixels", 1, UINT64_MAX)


def dpi_pair(value: Any) -> tuple[int, int]:
    """An int for both directions, or (across, down)."""
    if isinstance(value, (tuple, list)):
        if len(value) != 2:
            raise ValueError(f"dpi must be an int or a pair (x_dpi, y_dpi), not {value!r}")
        return (integer(value[0], "x_dpi", 1, _native.MAX_DPI),
                integer(value[1], "y_dpi", 1, _native.MAX_DPI))
    dpi = integer(value, "dpi", 1, _native.MAX_DPI)
    return dpi, dpi


def view_perspective(value: Any) -> int:
    return integer(value, "view_perspective", 0, 8)


def is_path(value: Any) -> bool:
    return isinstance(value, (str, os.PathLike))


def path_bytes(value: Any) -> tuple[bytes, str]:
    """The path as the system's bytes, and as it is shown in messages."""
    raw = os.fsencode(os.fspath(value))
    if b"\0" in raw:
        raise ValueError("embedded null byte in the path")
    return raw, os.fsdecode(raw)


def record_text(text: Any, what: str) -> bytes:
    if not isinstance(text, str):
        raise TypeError(f"a record's {what} must be a str, not {type(text).__name__}")
    try:
        raw = text.encode("latin-1")
    except UnicodeEncodeError:
        raise ValueError(f"a record's {what} must be Latin-1 text: {text!r}") from None
    if b"\0" in raw:
        raise ValueError(f"a record's {what} holds a null character: {text!r}")
    return raw


def records(value: Mapping[str, str] | Iterable[tuple[str, str]] | None) -> list[tuple[bytes, bytes]]:
    """CALS records as (keyword, value) pairs of the file's bytes."""
    if value is None:
        return []
    pairs = value.items() if isinstance(value, Mapping) else value
    checked = []
    for pair in pairs:
        if not isinstance(pair, (tuple, list)) or len(pair) != 2:
            raise TypeError(f"records must be (keyword, value) pairs, not {pair!r}")
        checked.append((record_text(pair[0], "keyword"), record_text(pair[1], "value")))
    return checked
