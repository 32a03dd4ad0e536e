"""The module's argument handling under random calls: every public function, given random
arguments of every kind (wrong types, huge and negative numbers, damaged bytes, odd arrays,
readers that misbehave), returns or raises one of the exceptions its documentation names, and
never crashes the interpreter or raises an internal error. A seeded loop, so that a failure
repeats; each failure prints the call that made it."""

from __future__ import annotations

import io
import random

import numpy as np
import pytest

import calsfilter
from conftest import SAMPLES

CALLS = 4000

# What a wrong argument or a refused file may raise; anything else is a fault.
EXPECTED = (TypeError, ValueError, OverflowError, OSError, MemoryError, calsfilter.Error)


class BadReader:
    """A file-like object whose read gives something that is no bytes."""

    def read(self, size=-1):
        return 42


class FailingWriter:
    def write(self, data):
        raise OSError("the disk is full")


def sample_files():
    files = [path.read_bytes() for path in SAMPLES]
    return files


def damaged(data: bytes, rng: random.Random) -> bytes:
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        at = rng.randrange(len(data))
        data[at] = rng.randrange(256)
    if rng.random() < 0.3:
        data = data[: rng.randrange(len(data))]
    return bytes(data)


def pixel_arrays(rng: random.Random):
    shape = (rng.randint(0, 40), rng.randint(0, 70))
    return [
        np.zeros(shape, bool),
        (np.arange(shape[0] * shape[1]).reshape(shape) % 3 == 0),
        np.full(shape, 255, np.uint8),
        np.zeros(shape, np.float32),
        np.zeros((3, 3, 3), np.uint8),
        np.zeros(7, bool),
        np.zeros((16, 16), bool)[::2, ::3],
        np.zeros((5, 9), np.uint8).T,
        np.array(True),
        np.zeros((2, 2), object),
    ]


def numbers():
    return [None, 0, 1, -1, 2, 7, 9, 64, 513, 2**31 - 1, 2**31, -(2**31) - 1, 2**63, 2**64,
            1.5, float("nan"), True, "8", b"8"]


def argument_pool(rng: random.Random, files, tmp_path):
    pool = numbers() + pixel_arrays(rng)
    pool += [b"", b"\0", "", "a\0b.cal", str(tmp_path), str(tmp_path / "missing.cal"),
             "/dev/null", bytearray(files[0]), memoryview(files[1]),
             memoryview(files[2])[::2], io.BytesIO(files[0]), BadReader(), FailingWriter(),
             [files[0], files[1]], [], (1, 2), {"notes": "x"}, [("notes", "a\nb")],
             [("", "")], [("NOTES", "\x1b]0;t\x07")], object(), "cals1", "tiff", "pdf",
             "png", "g4tile", "cals2", "jpeg", 3.0]
    pool += [damaged(file, rng) for file in files]
    pool += [str(path) for path in SAMPLES]
    return pool


FORMATS = ["cals1", "cals2", "g4tile", "tiff", "pdf", "png"]
KEYWORD_VALUES = {
    "format": FORMATS, "dpi": [200, 300, (200, 300), 0, 65536], "threads": [1, 2, 0],
    "view_perspective": list(range(-1, 10)), "records": [[("notes", "x")], {"figid": "7"}],
    "width": [1, 8, 24, 40, 64, 70], "packed": [True, False], "pdfa": [True, False],
    "upright": [True, False], "verify": [True, False], "max_pixels": [1, 1000, 10**6],
}

# name: (call, its positional arguments, its keywords)
FUNCTIONS = {
    "identify": (calsfilter.identify, 1, ()),
    "load": (calsfilter.load, 1, ("max_pixels", "threads")),
    "save": (calsfilter.save, 2, ("format", "dpi", "view_perspective", "threads", "width",
                                  "records")),
    "export": (calsfilter.export, 2, ("format", "pdfa", "upright", "verify", "threads",
                                      "max_pixels", "dpi", "view_perspective", "records")),
    "g4_decode": (calsfilter.g4_decode, 3, ("packed", "max_pixels")),
    "g4_encode": (calsfilter.g4_encode, 1, ("width",)),
}


def chosen_value(rng, pool, likely):
    """Mostly a value of the kind the argument takes, sometimes anything at all."""
    return rng.choice(likely) if likely and rng.random() < 0.7 else rng.choice(pool)


def test_random_calls_raise_only_documented_exceptions(tmp_path):
    rng = random.Random(20270104)
    files = sample_files()
    image = calsfilter.load(files[1])
    streams = [calsfilter.save(None, np.eye(40, 64, dtype=bool), format="cals1")[2048:]]
    for number in range(CALLS):
        pool = argument_pool(rng, files, tmp_path) + [image]
        sources = files + [damaged(file, rng) for file in files] + [str(p) for p in SAMPLES]
        pixels = pixel_arrays(rng) + [image]
        name = rng.choice(sorted(FUNCTIONS))
        call, arity, keywords = FUNCTIONS[name]
        if rng.random() < 0.1:
            arity = rng.randint(0, 4)
        likely = {
            "identify": [sources], "load": [sources], "g4_encode": [pixels],
            "save": [[None, io.BytesIO(), FailingWriter(), str(tmp_path / "out")], pixels],
            "export": [[None, io.BytesIO(), str(tmp_path / "export")], sources + pixels],
            "g4_decode": [streams + [damaged(streams[0], rng)], [0, 1, 64, 700, 5000, -3],
                          [0, 1, 40, 512, 5000, -3]],
        }[name]
        arguments = [chosen_value(rng, pool, likely[i] if i < len(likely) else None)
                     for i in range(arity)]
        if name in ("save", "export") and arguments:
            # Only targets that write nowhere but memory or the test's own folder.
            target = arguments[0]
            if not (target is None or isinstance(target, (io.BytesIO, FailingWriter))):
                arguments[0] = str(tmp_path / f"out{number % 7}")
        chosen = {}
        for key in rng.sample(keywords, rng.randint(0, len(keywords))):
            value = chosen_value(rng, pool, KEYWORD_VALUES[key])
            if key == "max_pixels" and isinstance(value, int) and value > 10**7:
                value = 10**6  # a valid call would allocate gigabytes
            chosen[key] = value
        if name in ("save", "export") and "format" not in chosen and rng.random() < 0.9:
            chosen["format"] = rng.choice(FORMATS)
        try:
            call(*arguments, **chosen)
        except EXPECTED:
            pass
        except Exception as error:  # noqa: BLE001 - the point is to catch what is not expected
            pytest.fail(f"call {number}: {name}({arguments!r:.300}, {chosen!r:.300}) raised "
                        f"{type(error).__name__}: {error}")


def test_image_methods_take_random_arguments():
    rng = random.Random(7)
    image = calsfilter.load(sample_files()[0])
    values = numbers() + ["notes", "", "\0", "cals2", "png", io.BytesIO()]
    for _ in range(300):
        method = rng.choice(["record", "save"])
        arguments = [rng.choice(values) for _ in range(rng.randint(0, 2))]
        if method == "save" and arguments:
            arguments[0] = rng.choice([None, io.BytesIO()])
        keywords = {"format": rng.choice(values)} if method == "save" else {}
        try:
            getattr(image, method)(*arguments, **keywords)
        except EXPECTED:
            pass
        except Exception as error:  # noqa: BLE001
            pytest.fail(f"Image.{method}({arguments!r}, {keywords!r}) raised "
                        f"{type(error).__name__}: {error}")
