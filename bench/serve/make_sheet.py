"""The benchmark's sheet: a corpus page tiled over WIDTH x HEIGHT with a grid, as CALS Type 2
(which calstool serve reads directly) and as a PNG (from which vips builds IIPImage's pyramid
TIFF); then the tile paths both servers are asked for, at full resolution and at the most
zoomed-out level.   make_sheet.py DIR WIDTH HEIGHT"""

import random
import sys
from pathlib import Path

import numpy as np

import calsfilter

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "serve" / "tests"))
from conftest import pattern_page  # noqa: E402

folder, width, height = Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
black = pattern_page(width, height)
calsfilter.save(folder / "sheet.ct2", black, format="cals2", dpi=400)
calsfilter.save(folder / "sheet.png", black, format="png", dpi=400)

tiles = [(x, y) for y in range(0, height, 512) for x in range(0, width, 512)]
random.Random(7).shuffle(tiles)
with open(folder / "full.txt", "w") as out:
    for x, y in tiles[:2000]:
        w, h = min(512, width - x), min(512, height - y)
        out.write(f"{x},{y},{w},{h}/{w},/0/default.jpg\n")
# The most zoomed-out level, whole sheet in one tile: IIPImage's pyramid (vips) rounds its levels
# down, ours rounds them up, so the shared URL is IIPImage's level (ours cuts it from a level
# further down) and "level" is ours as our info.json gives it.
factor = 1
while -(-width // factor) > 512 or -(-height // factor) > 512:
    factor *= 2
(folder / "top.txt").write_text(f"full/{width // factor},/0/default.jpg\n")
(folder / "level.txt").write_text(f"full/{-(-width // factor)},/0/default.jpg\n")
