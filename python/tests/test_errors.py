"""Bad arguments and bad files: each gives a clear exception of the standard kind, never a
crash or a wrong result."""

from __future__ import annotations

import os
import pickle
import pathlib
import random
import subprocess
import sys
import tempfile

import numpy as np
import pytest

import calsfilter
from calsfilter import Result
from conftest import SAMPLES

PIXELS = np.zeros((16, 24), bool)
PACKED = np.zeros((16, 3), np.uint8)


def sample_bytes(index: int = 0) -> bytes:
    return SAMPLES[index].read_bytes()


def with_size(width: int, height: int) -> bytes:
    """sample.ct1 with its header claiming another size."""
    data = bytearray(sample_bytes(0))
    at = data.index(b"rpelcnt: ")
    data[at:at + 22] = f"rpelcnt: {width:06d},{height:06d}".encode()
    return bytes(data)


BAD_CALLS = {
    "identify a number": (lambda: calsfilter.identify(42), TypeError, "source must be"),
    "load a float": (lambda: calsfilter.load(1.5), TypeError, "source must be"),
    "a non-contiguous buffer": (lambda: calsfilter.load(memoryview(sample_bytes())[::2]),
                                ValueError, "contiguous"),
    "a null byte in a path": (lambda: calsfilter.load("a\0b.cal"), ValueError, "null byte"),
    "max_pixels 0": (lambda: calsfilter.load(SAMPLES[0], max_pixels=0), ValueError, "max_pixels"),
    "negative threads": (lambda: calsfilter.load(SAMPLES[0], threads=-1), ValueError, "threads"),
    "threads as text": (lambda: calsfilter.load(SAMPLES[0], threads="8"), TypeError, "threads"),
    "float pixels": (lambda: calsfilter.save(None, PIXELS.astype(float), format="cals1"),
                     TypeError, "bool or integer"),
    "3-D pixels": (lambda: calsfilter.save(None, np.zeros((4, 4, 3), bool), format="cals1"),
                   ValueError, "2-D"),
    "1-D pixels": (lambda: calsfilter.save(None, np.zeros(8, bool), format="cals1"),
                   ValueError, "2-D"),
    "no rows": (lambda: calsfilter.save(None, np.zeros((0, 8), bool), format="cals1"),
                ValueError, "empty"),
    "no columns": (lambda: calsfilter.save(None, np.zeros((8, 0), bool), format="g4tile"),
                   ValueError, "empty"),
    "packed rows too narrow": (lambda: calsfilter.save(None, PACKED, width=25, format="cals1"),
                               ValueError, "cannot hold"),
    "packed bool rows": (lambda: calsfilter.save(None, PIXELS, width=24, format="cals1"),
                         TypeError, "uint8"),
    "packed 3-D rows": (lambda: calsfilter.save(None, PACKED[None], width=24, format="cals1"),
                        ValueError, "2-D"),
    "width 0": (lambda: calsfilter.save(None, PACKED, width=0, format="cals1"), ValueError,
                "width"),
    "unknown format": (lambda: calsfilter.save(None, PIXELS, format="jpeg"), ValueError,
                       "unknown format 'jpeg'"),
    "format as a code": (lambda: calsfilter.save(None, PIXELS, format=50), TypeError, "format"),
    "dpi 0": (lambda: calsfilter.save(None, PIXELS, format="cals1", dpi=0), ValueError, "dpi"),
    "dpi of three": (lambda: calsfilter.save(None, PIXELS, format="cals1", dpi=(1, 2, 3)),
                     ValueError, "dpi"),
    "dpi as text": (lambda: calsfilter.save(None, PIXELS, format="cals1", dpi="300"), TypeError,
                    "dpi"),
    "view perspective 9": (lambda: calsfilter.save(None, PIXELS, format="cals2",
                                                   view_perspective=9),
                           ValueError, "view_perspective"),
    "a record not a pair": (lambda: calsfilter.save(None, PIXELS, format="cals1",
                                                    records=["notes"]),
                            TypeError, "pairs"),
    "a record beyond Latin-1": (lambda: calsfilter.save(None, PIXELS, format="cals1",
                                                        records={"notes": "\u2603"}),
                                ValueError, "Latin-1"),
    "a target that is a number": (lambda: calsfilter.save(7, PIXELS, format="cals1"), TypeError,
                                  "target must be"),
    "g4 width 0": (lambda: calsfilter.g4_decode(b"\0", 0, 5), ValueError, "width"),
    "g4 source a list": (lambda: calsfilter.g4_decode([1, 2], 8, 8), TypeError, "source must"),
}


@pytest.mark.parametrize("label", BAD_CALLS)
def test_bad_argument_raises_a_clear_exception(label):
    call, kind, words = BAD_CALLS[label]
    with pytest.raises(kind, match=words):
        call()


LIBRARY_REFUSALS = {
    "empty bytes": (lambda: calsfilter.load(b""), None),
    "text that is no image": (lambda: calsfilter.identify(b"hello, world" * 100), None),
    "a claimed size beyond the limit": (lambda: calsfilter.load(with_size(99999, 99999)),
                                        Result.IMAGE_TOO_LARGE),
    "a page beyond max_pixels": (lambda: calsfilter.load(SAMPLES[1], max_pixels=1000),
                                 Result.IMAGE_TOO_LARGE),
    "a tile file beyond max_pixels": (lambda: calsfilter.load(SAMPLES[2], max_pixels=1000),
                                      Result.IMAGE_TOO_LARGE),
    "a huge Group 4 stream size": (lambda: calsfilter.g4_decode(b"\0" * 16, 99999, 99999),
                                   Result.IMAGE_TOO_LARGE),
    "Group 4 garbage": (lambda: calsfilter.g4_decode(b"\0" * 64, 100, 100), None),
    "view perspective 6 in a CALS header": (
        lambda: calsfilter.save(None, PIXELS, format="cals1", view_perspective=6),
        Result.NOT_SUPPORTED),
}


@pytest.mark.parametrize("label", LIBRARY_REFUSALS)
def test_library_refusal_is_a_format_error_with_its_code(label):
    call, code = LIBRARY_REFUSALS[label]
    with pytest.raises(calsfilter.FormatError) as raised:
        call()
    error = raised.value
    assert isinstance(error, ValueError) and isinstance(error, calsfilter.Error)
    assert code is None or error.code == code
    assert error.message and str(error).endswith(f"(result {int(error.code)})")


def test_cut_files_fail_cleanly_at_every_length():
    for index in range(3):
        data = sample_bytes(index)
        for length in (0, 1, 40, 127, 128, 2047, 2048, 2100, len(data) // 2):
            with pytest.raises(calsfilter.FormatError):
                calsfilter.load(data[:length])
        # The last byte of a stream may hold only the end-of-block code: without it a page
        # may still decode whole, but never differently.
        try:
            cut = calsfilter.load(data[:-1])
        except calsfilter.FormatError:
            pass
        else:
            assert np.array_equal(cut.pixels, calsfilter.load(data).pixels)


def test_damaged_files_load_or_fail_cleanly():
    # Random bytes overwritten in each sample: a clean failure or a load, never a crash.
    generator = random.Random(19)
    for index in range(3):
        original = sample_bytes(index)
        for _ in range(60):
            data = bytearray(original)
            for _ in range(generator.randint(1, 8)):
                data[generator.randrange(len(data))] = generator.randrange(256)
            try:
                image = calsfilter.load(bytes(data), max_pixels=50_000_000)
            except calsfilter.Error as error:
                assert error.code < 0
            else:
                assert image.pixels.shape == (image.height, image.width)


def test_files_that_cannot_be_opened_raise_the_os_error(tmp_path):
    missing = tmp_path / "missing.cal"
    for call in (calsfilter.identify, calsfilter.load):
        with pytest.raises(FileNotFoundError) as raised:
            call(missing)
        assert raised.value.filename == str(missing)
    with pytest.raises(IsADirectoryError):
        calsfilter.load(tmp_path)
    with pytest.raises(FileNotFoundError):
        calsfilter.save(tmp_path / "no" / "such" / "folder.cal", PIXELS, format="cals1")
    with pytest.raises(IsADirectoryError):
        calsfilter.save(tmp_path, PIXELS, format="cals1")


def test_a_bad_file_on_disk_is_named_in_the_error(tmp_path):
    path = tmp_path / "cut.cal"
    path.write_bytes(sample_bytes(0)[:3000])
    with pytest.raises(calsfilter.FormatError) as raised:
        calsfilter.load(path)
    assert raised.value.filename == str(path)
    assert str(raised.value).startswith(f"{path}: ")


def test_a_refused_save_leaves_the_existing_file(tmp_path):
    path = tmp_path / "kept.cal"
    path.write_bytes(b"precious")
    with pytest.raises(calsfilter.FormatError):
        calsfilter.save(path, PIXELS, format="cals1", view_perspective=6)
    assert path.read_bytes() == b"precious"


def test_a_save_keeps_the_mode_of_the_file_it_replaces(tmp_path):
    path = tmp_path / "secret.cal"
    path.write_bytes(b"old")
    path.chmod(0o600)
    calsfilter.save(path, PIXELS, format="cals1")
    assert calsfilter.load(path).shape == PIXELS.shape
    assert path.stat().st_mode & 0o7777 == 0o600
    assert sorted(os.listdir(tmp_path)) == ["secret.cal"]


def test_a_save_that_cannot_be_written_whole_leaves_the_old_file(tmp_path):
    # A file size limit stands for a full disk; in a process of its own.
    path = tmp_path / "kept.cal"
    path.write_bytes(b"precious")
    script = (
        "import resource, signal, sys, numpy, calsfilter\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (512, 512))\n"
        "noise = numpy.random.default_rng(1).random((400, 400)) < 0.5\n"
        "try:\n"
        "    calsfilter.save(sys.argv[1], noise, format='cals1')\n"
        "except calsfilter.Error:\n"
        "    sys.exit(3)\n")
    # Under the sanitizers the leak check at exit would set the child's status in place of 3.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    ran = subprocess.run([sys.executable, "-c", script, str(path)], env=env)
    assert ran.returncode == 3
    assert path.read_bytes() == b"precious"
    assert sorted(os.listdir(tmp_path)) == ["kept.cal"]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to act as another user")
def test_a_file_the_caller_may_not_write_is_not_replaced():
    # A folder that anyone may write, where the caller (nobody) may not write the file.
    with tempfile.TemporaryDirectory(dir="/tmp") as shared:
        os.chmod(shared, 0o777)
        _refused_as_nobody(pathlib.Path(shared) / "owned.cal")


def _refused_as_nobody(path):
    path.write_bytes(b"root's")
    path.chmod(0o644)
    script = ("import os, sys, numpy, calsfilter\n"
              "os.setgid(65534); os.setuid(65534)\n"
              "try:\n"
              "    calsfilter.save(sys.argv[1], numpy.zeros((8, 8), bool), format='cals1')\n"
              "except PermissionError:\n"
              "    sys.exit(3)\n")
    # Under the sanitizers the leak check at exit would set the child's status in place of 3.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    ran = subprocess.run([sys.executable, "-c", script, str(path)], env=env)
    assert ran.returncode == 3
    assert path.read_bytes() == b"root's"


def test_errors_pickle_with_code_message_and_file(tmp_path):
    path = tmp_path / "cut.ct2"
    path.write_bytes(sample_bytes(1)[:2500])
    with pytest.raises(calsfilter.Error) as raised:
        calsfilter.load(path)
    again = pickle.loads(pickle.dumps(raised.value))
    assert type(again) is type(raised.value)
    assert (again.code, again.message, again.filename, str(again)) == (
        raised.value.code, raised.value.message, raised.value.filename, str(raised.value))
    for code, kind in ((Result.CREATE_FAILED, OSError), (Result.NO_MEMORY, MemoryError),
                       (Result.INVALID_CODE, ValueError)):
        error = pickle.loads(pickle.dumps(calsfilter._errors.error_for(code)))
        assert isinstance(error, kind) and error.code == code


def test_a_buffer_stays_usable_after_a_failed_load():
    data = bytearray(sample_bytes(0)[:2500])
    with pytest.raises(calsfilter.FormatError):
        calsfilter.load(data)
    data.extend(b"more")  # no buffer export left behind
    assert os.fspath(SAMPLES[0])


def test_records_follow_the_library_rule():
    saved = calsfilter.save(None, PIXELS, format="cals1", records={"DOCCLS": "SECRET"})
    assert calsfilter.load(saved).record("doccls") == "SECRET"
    for call in (lambda: calsfilter.save(None, PIXELS, format="cals1",
                                         records={"classification": "SECRET"}),
                 lambda: calsfilter.export(None, PIXELS, format="cals1",
                                           records={"classification": "SECRET"})):
        with pytest.raises(calsfilter.FormatError) as raised:
            call()
        assert raised.value.code == Result.INVALID_ARGUMENT
        assert "'classification'" in str(raised.value)
        assert "srcdocid, dstdocid, txtfilid, figid, srcgph, doccls, notes" in str(raised.value)


def test_the_reason_reaches_the_exception():
    wide = np.zeros((1, 100000), bool)
    with pytest.raises(calsfilter.FormatError) as raised:
        calsfilter.save(None, wide, format="cals1")
    assert raised.value.code == Result.NOT_SUPPORTED
    assert raised.value.message == "A width of 100000 is more than a CALS header holds (99999)."


def test_records_no_header_holds_are_named_when_a_loaded_image_is_saved():
    data = bytearray(calsfilter.save(None, PIXELS, format="cals1"))
    data[12 * 128:12 * 128 + 17] = b"fosi: drawing.fos"
    image = calsfilter.load(bytes(data))
    assert image.record("fosi") == "drawing.fos"
    for save in (lambda: image.save(None, format="cals2"),
                 lambda: calsfilter.save(None, image, format="cals1")):
        with pytest.warns(UserWarning, match="fosi drawing.fos"):
            saved = save()
        assert calsfilter.load(saved).record("fosi") is None
