"""One answer through every door: a table of files (the corpus pages in each format and files
damaged as archives hold them) read through the filter's entry points, the C API, Python, GDAL
and calstool (info, convert, check), the C++ wrapper through a small program, and the DLL under
Wine through the Windows test host. Each door must give the same size, resolutions,
orientation, records and pixels, or the same error."""

from __future__ import annotations

import ctypes
import hashlib
import json
import os
import re
import shutil
import subprocess
import zlib
from pathlib import Path

import numpy as np
import pytest

import calsfilter
from corpus import CORPUS, CORPUS_PAGES

TOP = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("CALS_PYTHON_BUILD", TOP / "build" / "release"))
WIN32_BUILD = Path(os.environ.get("CALS_WIN32_BUILD", TOP / "build" / "win32"))
# GDAL finds our plugin in the build unless told otherwise; it reads the path when it starts.
# Under the sanitizers GDAL and its plugin are the GDAL stage's to run.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
if (BUILD / "gdalplugins").is_dir() and not SANITIZED:
    os.environ.setdefault("GDAL_DRIVER_PATH", str(BUILD / "gdalplugins"))
os.environ.setdefault("GDAL_PAM_ENABLED", "NO")
FORMATS = {"cals1": 50, "cals2": 130, "g4tile": 129}
CALS_OK = 1


# --- the files ---------------------------------------------------------------------------


def _rpelcnt_edited(data: bytes, value: bytes) -> bytes:
    """The Type 1 file with its rpelcnt record's 128 bytes replaced by `value`, padded."""
    start = data.index(b"rpelcnt:")
    start -= start % 128
    return data[:start] + value.ljust(128, b" ") + data[start + 128:]


def _make_files(folder: Path, calstool: str) -> dict[str, Path]:
    files = {}
    for page in CORPUS_PAGES:
        for name in FORMATS:
            target = folder / f"{Path(page).stem}.{name}"
            subprocess.run([calstool, "convert", "--to", name, str(CORPUS / page), str(target)],
                           check=True, capture_output=True)
            files[target.name] = target
    type1 = (folder / "tasn1-01.cals1").read_bytes()
    type2 = (folder / "tasn1-01.cals2").read_bytes()
    tiles = bytearray((folder / "tasn1-01.g4tile").read_bytes())
    tiles[30:34] = b"\0\0\0\0"
    damaged = {
        "without-orientation-mark.g4tile": bytes(tiles),
        "document-alone.oda": type2[2048:],
        "stray-byte-after-rpelcnt.cals1": _rpelcnt_edited(type1, b"rpelcnt: 002550,003300 \x01"),
        "cut-type1.cals1": type1[:2048 + 7],
        "cut-type2.cals2": type2[:len(type2) // 2],
        "claims-99999-square.cals1": _rpelcnt_edited(type1, b"rpelcnt: 099999,099999"),
        "gray-page.pgm": b"P5 4 2 255\n" + bytes([0, 64, 128, 255] * 2),
    }
    for name, data in damaged.items():
        (folder / name).write_bytes(data)
        files[name] = folder / name
    return files


@pytest.fixture(scope="module")
def files(tmp_path_factory, calstool):
    return _make_files(tmp_path_factory.mktemp("doors"), calstool)


# --- an answer ----------------------------------------------------------------------------


def _digest(packed: np.ndarray, width: int) -> dict:
    """The pixels, packed rows trimmed to the width, bits beyond it cleared: their SHA-256, and
    their CRC-32, the digest that the C++ and Wine doors compute (tests/support/row_digest.h)."""
    rows = np.array(packed[:, :(width + 7) // 8], dtype=np.uint8)
    if width % 8:
        rows[:, -1] &= (0xFF << (8 - width % 8)) & 0xFF
    data = rows.tobytes()
    return {"pixels": hashlib.sha256(data).hexdigest(), "rows": zlib.crc32(data)}


def _answer(width, height, x_dpi, y_dpi, view, records, digest):
    return {"size": (width, height), "dpi": (x_dpi, y_dpi), "view": view,
            "records": records, **digest}


def _error(code: int):
    return {"error": code}


# --- the doors ----------------------------------------------------------------------------


class _FileInfo(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int32), ("hostReserved0", ctypes.c_uint8 * 16),
                ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("bitsPerPixel", ctypes.c_int32), ("hostReserved1", ctypes.c_uint8 * 4),
                ("imageBytes", ctypes.c_uint32), ("name", ctypes.c_char * 20),
                ("viewPerspective", ctypes.c_int32), ("reserved64", ctypes.c_int32),
                ("hostReserved2", ctypes.c_uint8 * 8), ("xResolution", ctypes.c_int32),
                ("yResolution", ctypes.c_int32)]


class _Bitmap(ctypes.Structure):
    _fields_ = [("hostReserved0", ctypes.c_uint8 * 8), ("width", ctypes.c_int32),
                ("height", ctypes.c_int32), ("bitmapParam", ctypes.c_int32),
                ("stride", ctypes.c_int32), ("pixels", ctypes.POINTER(ctypes.c_uint8)),
                ("hostReserved1", ctypes.c_uint8 * 12), ("viewPerspective", ctypes.c_int32),
                ("hostReserved2", ctypes.c_uint8 * 20), ("resolution", ctypes.c_int32)]


class _InfoRequest(ctypes.Structure):
    _fields_ = [("hostReserved0", ctypes.c_uint32), ("file", ctypes.c_int32),
                ("info", ctypes.POINTER(_FileInfo))]


class _LoadRequest(ctypes.Structure):
    _fields_ = [("fileName", ctypes.c_char_p), ("bitmap", ctypes.POINTER(_Bitmap)),
                ("loadParam1", ctypes.c_int32), ("loadParam2", ctypes.c_int32),
                ("hostReserved0", ctypes.c_uint8 * 76), ("info", ctypes.POINTER(_FileInfo))]


class _CInfo(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32)
                for name in ("format", "width", "height", "x_dpi", "y_dpi", "view")]


class _CRecord(ctypes.Structure):
    _fields_ = [("keyword", ctypes.c_char_p), ("value", ctypes.c_char_p)]


class _CImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("stride", ctypes.c_int32), ("pixels", ctypes.POINTER(ctypes.c_uint8)),
                ("x_dpi", ctypes.c_int32), ("y_dpi", ctypes.c_int32),
                ("view", ctypes.c_int32), ("records", ctypes.POINTER(_CRecord)),
                ("record_count", ctypes.c_size_t)]


@pytest.fixture(scope="module")
def library():
    found = sorted((BUILD / "api").glob("libcalsfilter.so*"))
    if not found:
        pytest.skip("libcalsfilter is not built")
    return ctypes.CDLL(str(found[0]))


def _packed(pointer, stride: int, height: int) -> np.ndarray:
    raw = ctypes.string_at(pointer, stride * height)
    return np.frombuffer(raw, dtype=np.uint8).reshape(height, stride)


def through_entry_points(library, path: Path):
    """fltInfo on a handle of the file, then fltLoad by name: the DLL's own calls."""
    info = _FileInfo()
    handle = os.open(path, os.O_RDONLY)
    try:
        described = library.fltInfo(ctypes.byref(_InfoRequest(0, handle, ctypes.pointer(info))))
    finally:
        os.close(handle)
    if described < 1:
        return _error(described)
    bitmap, loaded_info = _Bitmap(), _FileInfo()
    request = _LoadRequest(str(path).encode(), ctypes.pointer(bitmap), 0, 0)
    request.info = ctypes.pointer(loaded_info)
    loaded = library.fltLoad(ctypes.byref(request))
    if loaded < 1:
        return _error(loaded)
    try:
        assert (bitmap.width, bitmap.height) == (info.width, info.height)
        assert bitmap.viewPerspective == info.viewPerspective
        digest = _digest(_packed(bitmap.pixels, bitmap.stride, bitmap.height), bitmap.width)
    finally:
        # Our host's bitmap rows come from malloc, as the library's own memory does.
        library.cals_free(ctypes.cast(bitmap.pixels, ctypes.c_void_p))
    return {**_answer(info.width, info.height, info.xResolution, info.yResolution,
                      info.viewPerspective, None, digest), "format": info.format}


def through_c_api(library, path: Path):
    info, image = _CInfo(), _CImage()
    result = library.cals_identify_file(str(path).encode(), ctypes.byref(info))
    if result != CALS_OK:
        return _error(result)
    result = library.cals_load_file(str(path).encode(), None, ctypes.byref(image))
    if result != CALS_OK:
        return _error(result)
    try:
        assert (image.width, image.height, image.view) == (info.width, info.height, info.view)
        records = {image.records[i].keyword.decode(): image.records[i].value.decode()
                   for i in range(image.record_count)} or None
        digest = _digest(_packed(image.pixels, image.stride, image.height), image.width)
        return _answer(info.width, info.height, info.x_dpi, info.y_dpi, info.view, records,
                       digest)
    finally:
        library.cals_image_free(ctypes.byref(image))


def through_python(path: Path):
    try:
        info = calsfilter.identify(path)
        image = calsfilter.load(path)
    except calsfilter.Error as error:
        return _error(int(error.code))
    assert (image.width, image.height) == (info.width, info.height)
    records = dict(image.records) or None
    return _answer(info.width, info.height, info.x_dpi, info.y_dpi, info.view_perspective,
                   records, _digest(image.packed, image.width))


def through_gdal(path: Path):
    """GDAL with our driver alone; it reads the pixels when they are asked for."""
    if SANITIZED:
        return None
    try:
        from osgeo import gdal
    except ImportError:
        return None
    gdal.UseExceptions()
    if gdal.GetDriverByName("CALSF") is None:
        return None
    try:
        dataset = gdal.OpenEx(str(path), gdal.OF_RASTER, allowed_drivers=["CALSF"])
        band = dataset.GetRasterBand(1).ReadAsArray()
    except RuntimeError as error:
        # A file of ours is claimed and fails with the library's reason; any other is not.
        return _error(_result_code(str(error)))
    packed = np.packbits(band.astype(bool), axis=1)
    meta = dataset.GetMetadata()
    # The plugin names each CALS record CALS_<keyword>.
    records = {key[len("CALS_"):]: value for key, value in meta.items()
               if key.startswith("CALS_")}
    return _answer(dataset.RasterXSize, dataset.RasterYSize, int(meta["TIFFTAG_XRESOLUTION"]),
                   int(meta["TIFFTAG_YRESOLUTION"]), int(meta["viewPerspective"]),
                   records or None, _digest(packed, dataset.RasterXSize))


def _cpp_answer(said: dict):
    """An answer of the C++ door's program (tests/api/one_answer_door.cpp)."""
    if "error" in said:
        return _error(said["error"])
    assert said["loaded"] == [*said["size"], said["view"]], "the C++ load against its identify"
    return {"size": tuple(said["size"]), "dpi": tuple(said["dpi"]), "view": said["view"],
            "records": said["records"] or None, "rows": said["rows"]}


@pytest.fixture(scope="module")
def cpp_answers(files):
    """Every file of the table through the C++ wrapper, in one run of the program."""
    program = BUILD / "tests" / "api" / "cals_one_answer_door"
    if not program.is_file():
        return None
    run = subprocess.run([str(program), *map(str, files.values())], capture_output=True,
                         text=True, check=True, timeout=120)
    said = [json.loads(line) for line in run.stdout.splitlines()]
    return {Path(answer["file"]).name: _cpp_answer(answer) for answer in said}


def _wine_answer(fields: list[str]):
    """A line of the Windows test host's "answers" group, without the file's name."""
    numbers = [int(field) for field in fields]
    if numbers[0] < 1:
        return _error(numbers[0])
    form, width, height, x_dpi, y_dpi, view, loaded_width, loaded_height, loaded_view, rows = \
        numbers[1:]
    assert (loaded_width, loaded_height, loaded_view) == (width, height, view), \
        "fltLoad against fltInfo under Wine"
    return {"size": (width, height), "dpi": (x_dpi, y_dpi), "view": view, "records": None,
            "rows": rows, "format": form}


@pytest.fixture(scope="module")
def wine_answers(files):
    """Every file of the table through the 32-bit DLL under Wine, in one run of the test host,
    when the Windows build and its Wine prefix are there (the Win32 stage makes both)."""
    host = WIN32_BUILD / "bin" / "calsfilter_wintest.exe"
    prefix = WIN32_BUILD / "wineprefix"
    if SANITIZED or shutil.which("wine") is None or not host.is_file() \
            or not (prefix / "system.reg").is_file():
        return None
    folder = next(iter(files.values())).parent
    (folder / "answers.txt").write_text("".join(f"{name}\n" for name in files))
    env = {**os.environ, "WINEPREFIX": str(prefix), "WINEARCH": "win32", "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": "mscoree,mshtml="}
    env.pop("DISPLAY", None)
    run = subprocess.run(["wine", str(host), "answers"], cwd=folder, env=env,
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
    lines = (folder / "answered.txt").read_text().splitlines()
    return {line.split()[0]: _wine_answer(line.split()[1:]) for line in lines}


def _result_code(text: str):
    found = re.search(r"\(result (-?\d+)\)", text)
    return int(found.group(1)) if found else None


def through_calstool(calstool: str, path: Path, folder: Path):
    """info --json for the description, convert to PBM for the pixels."""
    info = subprocess.run([calstool, "info", "--json", str(path)], capture_output=True,
                          text=True)
    described = json.loads(info.stdout.splitlines()[0]) if info.stdout.strip() else {}
    pbm = folder / (path.name + ".pbm")
    convert = subprocess.run([calstool, "convert", "--to", "pbm", str(path), str(pbm)],
                             capture_output=True, text=True)
    if convert.returncode != 0:
        return _error(_result_code(convert.stderr))
    data = pbm.read_bytes()
    header = re.match(rb"P4\s+(\d+)\s+(\d+)\s", data)
    width, height = int(header.group(1)), int(header.group(2))
    packed = np.frombuffer(data[header.end():], dtype=np.uint8).reshape(height, -1)
    return _answer(described["width"], described["height"], described["xResolution"],
                   described["yResolution"], described["viewPerspective"],
                   described.get("records") or None, _digest(packed, width))


def check_verdict(calstool: str, path: Path) -> str:
    run = subprocess.run([calstool, "check", "--json", str(path)], capture_output=True,
                         text=True)
    return json.loads(run.stdout.splitlines()[0]).get("result", "errors")


# --- the table ----------------------------------------------------------------------------

DAMAGED = ["without-orientation-mark.g4tile", "document-alone.oda",
           "stray-byte-after-rpelcnt.cals1", "cut-type1.cals1", "cut-type2.cals2",
           "claims-99999-square.cals1", "gray-page.pgm"]
EVERY_FILE = [f"{Path(page).stem}.{name}" for page in CORPUS_PAGES for name in FORMATS] + DAMAGED


def _without(answer, *keys):
    return {key: value for key, value in answer.items() if key not in keys}


@pytest.mark.parametrize("name", EVERY_FILE)
def test_every_door_gives_one_answer(name, files, library, calstool, cpp_answers, wine_answers,
                                     tmp_path):
    path = files[name]
    c_answer = through_c_api(library, path)
    entry_answer = through_entry_points(library, path)
    # The host's records carry no CALS text records, and its format codes are its own.
    assert _without(entry_answer, "records", "format") == _without(c_answer, "records"), \
        "fltInfo/fltLoad against the C API"
    assert through_python(path) == c_answer, "Python against the C API"
    # The C++ and Wine doors give the rows' CRC-32 alone.
    if cpp_answers is not None:
        assert cpp_answers[name] == _without(c_answer, "pixels"), "C++ against the C API"
    if wine_answers is not None:
        assert wine_answers[name] == _without(entry_answer, "pixels"), \
            "fltInfo/fltLoad under Wine against the native ones"
    gdal_answer = through_gdal(path)
    if gdal_answer is None:
        pass  # GDAL or the plugin is not there
    elif gdal_answer == {"error": None}:
        assert "error" in c_answer, "GDAL claims no file that the library reads"
    else:
        assert gdal_answer == c_answer, "GDAL against the C API"
    if name.endswith(".pgm"):
        return  # calstool reads a gray page as an image of its own kind; see the pixel rules
    tool_answer = through_calstool(calstool, path, tmp_path)
    if "error" in c_answer:
        assert tool_answer == c_answer, "calstool convert against the C API"
    else:
        assert tool_answer == c_answer, "calstool info and convert against the C API"
    verdict = check_verdict(calstool, path)
    assert (verdict == "errors") == ("error" in c_answer), f"check says {verdict}"
