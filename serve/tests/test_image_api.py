"""The IIIF Image API 3.0 at compliance level 2, held to pixels cut, scaled, turned and
thresholded from the library's own load of each file."""

from __future__ import annotations

import json

import numpy as np
import pytest
from PIL import Image

from conftest import upright_gray


def area_weights(source: int, target: int) -> np.ndarray:
    """(target, source): how much of each source pixel each target pixel covers, as a share;
    scaling up, each target pixel takes the source pixel under its centre."""
    step = source / target
    starts = np.arange(target)[:, None] * step
    if step < 1:
        nearest = (2 * np.arange(target) + 1) * source // (2 * target)
        weights = np.zeros((target, source))
        weights[np.arange(target), nearest] = 1
        return weights
    edges = np.arange(source)[None, :]
    overlap = np.clip(np.minimum(starts + step, edges + 1) - np.maximum(starts, edges), 0, None)
    return overlap / step


def cut_and_scale(gray: np.ndarray, x: int, y: int, w: int, h: int, size: tuple[int, int]):
    """The region, area-averaged to size (width, height)."""
    region = gray[y:y + h, x:x + w]
    if region.shape[::-1] == size:
        return region
    scaled = area_weights(h, size[1]) @ region.astype(float) @ area_weights(w, size[0]).T
    return np.rint(scaled).astype(np.uint8)


def block_means(gray: np.ndarray, factor: int) -> np.ndarray:
    """Blocks of factor x factor averaged, those at the right and bottom edges over the pixels
    they hold: a level of the pyramid."""
    h, w = gray.shape
    padded = np.full((-(-h // factor) * factor, -(-w // factor) * factor), np.nan)
    padded[:h, :w] = gray
    blocks = padded.reshape(padded.shape[0] // factor, factor, padded.shape[1] // factor, factor)
    return np.rint(np.nanmean(blocks, axis=(1, 3))).astype(np.uint8)


def turn(image: np.ndarray, rotation: int, mirror: bool) -> np.ndarray:
    if mirror:
        image = np.fliplr(image)
    return np.rot90(image, k=-(rotation // 90))


def assert_near(got: np.ndarray, expected: np.ndarray, scaled: bool):
    assert got.shape == expected.shape
    difference = np.abs(got.astype(int) - expected.astype(int))
    if not scaled:
        assert difference.max() == 0, f"{np.count_nonzero(difference)} pixels differ"
    else:
        # Averages of averages, each rounded, and between levels averages of blocks: a few
        # gray steps apart (a cut one pixel off is 4 to 10 on average, and 40 to 255 at worst).
        assert difference.mean() < 1 and np.percentile(difference, 99) <= 20, (
            difference.mean(), np.percentile(difference, 99), difference.max())


# region, size, (expected region x, y, w, h), (expected output width, height)
CASES = [
    ("full", "max", (0, 0, 2100, 1500), (2100, 1500)),
    ("square", "max", (300, 0, 1500, 1500), (1500, 1500)),
    ("100,200,700,300", "max", (100, 200, 700, 300), (700, 300)),
    ("2000,1400,500,500", "max", (2000, 1400, 100, 100), (100, 100)),
    ("pct:10,20,30,40", "max", (210, 300, 630, 600), (630, 600)),
    ("0,0,1024,1024", "512,", (0, 0, 1024, 1024), (512, 512)),
    ("1536,1024,564,476", "141,", (1536, 1024, 564, 476), (141, 119)),
    ("full", "525,", (0, 0, 2100, 1500), (525, 375)),
    ("full", ",375", (0, 0, 2100, 1500), (525, 375)),
    ("full", "pct:25", (0, 0, 2100, 1500), (525, 375)),
    ("full", "!600,600", (0, 0, 2100, 1500), (600, 429)),
    ("full", "300,300", (0, 0, 2100, 1500), (300, 300)),
    ("full", "700,500", (0, 0, 2100, 1500), (700, 500)),
    ("100,100,50,40", "^100,", (100, 100, 50, 40), (100, 80)),
    ("0,0,200,100", "^pct:150", (0, 0, 200, 100), (300, 150)),
    ("0,0,200,100", "^!400,150", (0, 0, 200, 100), (300, 150)),
    ("0,0,200,100", "^300,50", (0, 0, 200, 100), (300, 50)),
    ("100,100,50,40", "^max", (100, 100, 50, 40), (2236, 1788)),
    ("1000,0,1100,1500", "!200,2000", (1000, 0, 1100, 1500), (200, 273)),
]


# A tile file holds whole bytes across: its page is 2104 wide, so only cuts by pixels apply.
CUTS = [(name, *case) for name in ("sheet.ct2", "sheet.ct1") for case in CASES] + [
    ("sheet.g4", *case) for case in CASES if case[0][0].isdigit() and case[2][0] < 2000]


@pytest.mark.parametrize("name,region,size,box,out", CUTS)
def test_regions_and_sizes(server, served, name, region, size, box, out):
    expected = cut_and_scale(upright_gray(served / name), *box, out)
    answer = server.request(f"/iiif/3/{name}/{region}/{size}/0/default.png")
    assert answer.status == 200, answer.body
    assert answer.headers["content-type"] == "image/png"
    assert_near(answer.image(), expected, scaled=out != box[2:])


@pytest.mark.parametrize("rotation", ["0", "90", "180", "270", "!0", "!90", "!180", "!270"])
@pytest.mark.parametrize("size", ["max", "350,"])
def test_rotation_and_mirroring(server, served, rotation, size):
    mirror = rotation.startswith("!")
    degrees = int(rotation.lstrip("!"))
    out = (700, 300) if size == "max" else (350, 150)
    expected = turn(cut_and_scale(upright_gray(served / "sheet.ct2"), 100, 200, 700, 300, out),
                    degrees, mirror)
    answer = server.request(f"/iiif/3/sheet.ct2/100,200,700,300/{size}/{rotation}/default.png")
    assert answer.status == 200
    assert_near(answer.image(), expected, scaled=size != "max")


def test_qualities_and_formats(server, served):
    gray = upright_gray(served / "sheet.ct2")
    full = gray[200:500, 100:800]
    halved = cut_and_scale(gray, 100, 200, 700, 300, (350, 150))
    base = "/iiif/3/sheet.ct2/100,200,700,300"
    # At full scale every quality is the page's own black and white.
    for quality in ("default", "gray", "bitonal"):
        assert_near(server.request(f"{base}/max/0/{quality}.png").image(), full, scaled=False)
    bitonal = server.request(f"{base}/350,/0/bitonal.png")
    assert Image.open(__import__("io").BytesIO(bitonal.body)).mode == "1"
    assert np.mean(bitonal.image() != np.where(halved < 128, 0, 255)) < 0.01
    gray_answer = server.request(f"{base}/350,/0/gray.png")
    assert Image.open(__import__("io").BytesIO(gray_answer.body)).mode == "L"
    assert_near(gray_answer.image(), halved, scaled=True)
    jpeg = server.request(f"{base}/max/0/default.jpg")
    assert jpeg.headers["content-type"] == "image/jpeg" and jpeg.body[:2] == b"\xff\xd8"
    assert np.abs(jpeg.image().astype(int) - full).mean() < 8


@pytest.mark.parametrize("view", [0, 1, 2, 3, 4, 5, 7, 8])
def test_pages_stand_upright(server, served, view):
    name = f"turned/view{view}.ct2"
    expected = upright_gray(served / name)
    info = json.loads(server.request(f"/iiif/3/turned%2Fview{view}.ct2/info.json").body)
    assert (info["height"], info["width"]) == expected.shape
    assert_near(server.request(f"/iiif/3/turned%2Fview{view}.ct2/full/max/0/default.png").image(),
                expected, scaled=False)
    # A zoomed-out tile of a turned page is built from the turned pixels too.
    h, w = expected.shape
    half = server.request(f"/iiif/3/turned%2Fview{view}.ct2/full/{-(-w // 2)},/0/gray.png")
    assert np.abs(half.image().astype(int) - block_means(expected, 2)).max() <= 1


def test_a_type1_page_is_turned_like_a_type2_page(server, served):
    assert_near(server.request("/iiif/3/turned%2Fview5.ct1/full/max/0/default.png").image(),
                upright_gray(served / "turned" / "view5.ct1"), scaled=False)


def test_every_level_of_the_pyramid_averages_the_full_page(server, served):
    gray = upright_gray(served / "sheet.ct2")
    info = json.loads(server.request("/iiif/3/sheet.ct2/info.json").body)
    for factor in info["tiles"][0]["scaleFactors"][1:]:
        span = 512 * factor
        for x, y in [(0, 0), (span, 0), ((2100 // span) * span, (1500 // span) * span)]:
            w, h = min(span, 2100 - x), min(span, 1500 - y)
            if w <= 0 or h <= 0:
                continue
            out = (-(-w // factor), -(-h // factor))
            answer = server.request(f"/iiif/3/sheet.ct2/{x},{y},{w},{h}/{out[0]},{out[1]}/0/gray.png")
            assert answer.status == 200
            expected = block_means(gray[y:y + h, x:x + w], factor)
            assert np.abs(answer.image().astype(int) - expected).max() <= 2


def test_thin_lines_stay_visible_zoomed_out(server):
    # The grid's one-pixel lines, averaged over 8 x 8, leave a gray trace instead of vanishing.
    answer = server.request("/iiif/3/sheet.ct2/0,0,2048,1024/256,/0/gray.png").image()
    assert answer[:, 0].max() < 255 and answer[0, :].max() < 255


def test_info_json(server):
    answer = server.request("/iiif/3/sheet.ct2/info.json")
    assert answer.status == 200 and answer.headers["content-type"] == "application/json"
    info = json.loads(answer.body)
    assert info["@context"] == "http://iiif.io/api/image/3/context.json"
    assert info["id"] == f"http://127.0.0.1:{server.port}/iiif/3/sheet.ct2"
    assert (info["type"], info["protocol"], info["profile"]) == (
        "ImageService3", "http://iiif.io/api/image", "level2")
    assert (info["width"], info["height"]) == (2100, 1500)
    assert (info["maxWidth"], info["maxHeight"], info["maxArea"]) == (3000, 3000, 4000000)
    assert info["tiles"] == [{"width": 512, "height": 512, "scaleFactors": [1, 2, 4, 8]}]
    assert info["sizes"] == [{"width": 263, "height": 188}, {"width": 525, "height": 375},
                             {"width": 1050, "height": 750}, {"width": 2100, "height": 1500}]
    assert {"gray", "bitonal"} <= set(info["extraQualities"])
    assert {"png", "jpg"} <= set(info["extraFormats"])
    assert "mirroring" in info["extraFeatures"]
    linked = server.request("/iiif/3/sheet.ct2/info.json", headers={"Accept": "application/ld+json"})
    assert linked.headers["content-type"].startswith("application/ld+json")
    records = json.loads(server.request(info["seeAlso"][0]["id"].split(str(server.port))[1]).body)
    assert records["format"] == "CCITT G4,Tiled" and records["dpi"] == [300, 300]
    assert ["rtype", "2"] in records["records"]


def test_base_uri_redirects_to_info_json(server):
    answer = server.request("/iiif/3/sheet.ct2")
    assert answer.status == 303
    assert answer.headers["location"].endswith("/iiif/3/sheet.ct2/info.json")


@pytest.mark.parametrize("name", ["pages.tif", "pages.pdf"])
def test_multi_page_file_pages_and_manifest(server, served, name):
    manifest = json.loads(server.request(f"/iiif/3/{name}/manifest").body)
    assert manifest["type"] == "Manifest"
    assert manifest["@context"] == "http://iiif.io/api/presentation/3/context.json"
    canvases = manifest["items"]
    assert [(c["width"], c["height"]) for c in canvases] == [(800, 600), (600, 800)]
    for number, canvas in enumerate(canvases, start=1):
        body = canvas["items"][0]["items"][0]["body"]
        assert body["service"][0]["id"].endswith(f"/iiif/3/{name}%40{number}")
        page = server.request(f"/iiif/3/{name}@{number}/full/max/0/default.png")
        assert_near(page.image(), upright_gray(served / "pages.tif", number - 1), scaled=False)
    assert server.request(f"/iiif/3/{name}@3/info.json").status == 500
