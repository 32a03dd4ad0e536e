"""The viewer in a real browser: Debian's Chromium, headless, driven by playwright-core from
the viewer's npm lock file, opens a Type 2 sheet of 20000 x 15000, zooms in to full resolution
at a given point, and its canvas shows the sheet's own pixels there; the index shows every
image's thumbnail."""

from __future__ import annotations

import json
import os
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

import calsfilter
from conftest import TOP, Server, pattern_page

PLAYWRIGHT = TOP / "build" / "release" / "serve" / "viewer" / "node_modules"


@pytest.fixture(scope="module")
def sheet(tmp_path_factory):
    if not (PLAYWRIGHT / "playwright-core").is_dir() or shutil.which("chromium") is None:
        reason = "the browser test needs chromium and the viewer's node_modules (npm ci)"
        if os.environ.get("CALS_SERVE_BROWSER") == "required":
            pytest.fail(reason)
        pytest.skip(reason)
    root = tmp_path_factory.mktemp("sheet")
    black = pattern_page(20000, 15000)
    calsfilter.save(root / "sheet.ct2", black, format="cals2", dpi=400)
    calsfilter.save(root / "small.ct1", black[:900, :1300], format="cals1")
    return root, black


def test_the_viewer_shows_the_sheet_at_full_resolution(sheet, tmp_path):
    root, black = sheet
    server = Server(root, "--quiet")
    try:
        shot = tmp_path / "shot.png"
        done = subprocess.run(
            ["node", str(TOP / "serve" / "tests" / "browser_view.cjs"), str(PLAYWRIGHT),
             f"http://127.0.0.1:{server.port}", "sheet.ct2", "13377", "9011", str(shot)],
            capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stderr
        placed = json.loads(done.stdout.strip().splitlines()[-1])
    finally:
        server.stop()
    left, top = round(placed["left"]), round(placed["top"])
    assert (left, top) == (13377 - 400, 9011 - 300)
    assert abs(placed["left"] - left) < 1e-6 and abs(placed["top"] - top) < 1e-6
    canvas = np.array(Image.open(shot).convert("L"))
    assert canvas.shape == (600, 800)
    # The middle of the canvas, clear of the viewer's buttons and navigator.
    shown = canvas[150:450, 200:600] < 128
    expected = black[top + 150:top + 450, left + 200:left + 600]
    assert np.count_nonzero(shown != expected) == 0
    thumbnails = {row["name"]: (row["width"], row["height"]) for row in placed["thumbnails"]}
    assert thumbnails == {"sheet.ct2": (160, 120), "small.ct1": (160, 111)}
