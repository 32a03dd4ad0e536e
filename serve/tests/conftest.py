"""A served folder of test images and a running `calstool serve` over it. The expected pixels
come from an independent route: the library's load through the Python package, turned upright
and cut, scaled and turned with numpy and PIL."""

from __future__ import annotations

import http.client
import os
import shutil
import signal
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import numpy as np
import pytest

TOP = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TOP / "python" / "tests"))

import calsfilter  # noqa: E402
from corpus import CORPUS, read_tiff_page  # noqa: E402


def calstool_path() -> str:
    for candidate in [os.environ.get("CALSTOOL"), TOP / "build" / "release" / "tools" / "calstool"]:
        if candidate and Path(candidate).is_file():
            return str(candidate)
    pytest.skip("calstool is not built")


def corpus_page(name: str) -> np.ndarray:
    """A corpus page as a bool array, True = black."""
    page = read_tiff_page(CORPUS / name)
    return calsfilter.g4_decode(page.strip, page.width, page.height)


def upright_gray(path: Path, page: int = 0) -> np.ndarray:
    """The page as the server must show it: loaded by the library, turned upright, 0 = black."""
    if page == 0 and calsfilter_identifies(path):
        black = calsfilter.load(path).upright()
    else:
        black = tiff_page(path, page)
    return np.where(black, 0, 255).astype(np.uint8)


def calsfilter_identifies(path: Path) -> bool:
    try:
        calsfilter.identify(path)
        return True
    except calsfilter.Error:
        return False


def tiff_page(path: Path, page: int) -> np.ndarray:
    """Page `page` of a multi-page TIFF, through PIL (the served TIFFs here are upright)."""
    from PIL import Image

    with Image.open(path) as image:
        image.seek(page)
        return np.array(image.convert("L")) < 128


@dataclass
class Answer:
    status: int
    headers: dict
    body: bytes

    def image(self) -> np.ndarray:
        """The answer's image as gray levels, 0 = black."""
        import io

        from PIL import Image

        return np.array(Image.open(io.BytesIO(self.body)).convert("L"))


class Server:
    def __init__(self, root: Path, *options: str):
        self.root = root
        self.process = subprocess.Popen(
            [calstool_path(), "serve", str(root), "--port", "0", *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if " on http://" not in line:
            self.process.kill()
            raise RuntimeError(f"calstool serve did not start: {line!r} {self.process.stderr.read()}")
        self.port = int(line.rsplit(":", 1)[1].strip().rstrip("/"))

    def request(self, path: str, method: str = "GET", headers: dict | None = None) -> Answer:
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        connection.putrequest(method, path, skip_accept_encoding=True)
        for name, value in (headers or {}).items():
            connection.putheader(name, value)
        connection.endheaders()
        response = connection.getresponse()
        answer = Answer(response.status, {k.lower(): v for k, v in response.getheaders()},
                        response.read())
        connection.close()
        return answer

    def stop(self) -> tuple[int, str, str]:
        """Stops the server (SIGTERM, unless it was already signalled): its exit status, and
        what it wrote to standard output and standard error."""
        if self.process.poll() is None and self.process.returncode is None:
            self.process.send_signal(signal.SIGTERM)
        out, err = self.process.communicate(timeout=30)
        return self.process.returncode, out, err


def pattern_page(width: int, height: int) -> np.ndarray:
    """A page that shows any shift, turn or scaling fault: corpus text tiled over a grid of
    one-pixel lines and a diagonal."""
    text = corpus_page("refcard-1.tif")
    reps = (height // text.shape[0] + 1, width // text.shape[1] + 1)
    black = np.tile(text, reps)[:height, :width].copy()
    black[::97, :] = True
    black[:, ::89] = True
    diagonal = np.arange(min(width, height))
    black[diagonal, diagonal] = True
    return black


@pytest.fixture(scope="session")
def served(tmp_path_factory):
    """The folder: a page in each format and orientation, a multi-page TIFF, a damaged file,
    a file of no image format, and a symbolic link leading out of the folder."""
    root = tmp_path_factory.mktemp("served")
    outside = tmp_path_factory.mktemp("outside")
    black = pattern_page(2100, 1500)
    calsfilter.save(root / "sheet.ct2", black, format="cals2", dpi=300)
    calsfilter.save(root / "sheet.ct1", black, format="cals1", dpi=300)
    calsfilter.save(root / "sheet.g4", black, format="g4tile", dpi=300)
    small = black[:700, :900]
    (root / "turned").mkdir()
    for view in (0, 1, 2, 3, 4, 5, 7, 8):
        calsfilter.save(root / "turned" / f"view{view}.ct2", small, format="cals2",
                        view_perspective=view)
    calsfilter.save(root / "turned" / "view5.ct1", small, format="cals1", view_perspective=5)
    calsfilter.export(root / "pages.tif", [black[:600, :800], black[600:1400, 1000:1600]],
                      format="tiff")
    calsfilter.export(root / "pages.pdf", root / "pages.tif", format="pdf")
    for name, format in [("damaged.ct2", "cals2"), ("damaged.ct1", "cals1")]:
        whole = calsfilter.save(None, black, format=format)
        (root / name).write_bytes(whole[: len(whole) // 2])
    (root / "notes.txt").write_text("not an image\n")
    calsfilter.save(outside / "secret.ct2", small, format="cals2")
    os.symlink(outside / "secret.ct2", root / "leads-out.ct2")
    os.symlink(root / "sheet.ct2", root / "inside-link.ct2")
    return root


@pytest.fixture(scope="session")
def server(served):
    running = Server(served, "--quiet", "--max-area", "4000000", "--max-size", "3000")
    yield running
    # A clean exit: under the sanitizers, no fault or leak was found on the way.
    status, _, errors = running.stop()
    assert status == 0, errors
