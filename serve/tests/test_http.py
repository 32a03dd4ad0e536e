"""Status codes for every kind of bad request, the HTTP caching headers, a damaged file, a
file replaced while served, the index and a graceful stop."""

from __future__ import annotations

import json
import os
import shutil
import signal

import numpy as np
import pytest

import calsfilter
from conftest import Server, pattern_page

GOOD = "/iiif/3/sheet.ct2"

BAD_REQUESTS = [
    # traversal and names outside the folder
    ("/iiif/3/..%2F..%2Fetc%2Fpasswd/info.json", 400),
    ("/iiif/3/%2E%2E%2Fsecret.ct2/info.json", 400),
    ("/iiif/3/%2Fetc%2Fpasswd/info.json", 400),
    ("/iiif/3/turned%2F..%2Fsheet.ct2/info.json", 400),
    ("/iiif/3/turned%2F.%2Fview0.ct2/info.json", 400),
    ("/iiif/3/turned%2F%2Fview0.ct2/info.json", 400),
    ("/iiif/3/%252E%252E%252Fsheet.ct2/info.json", 404),  # decoded once: a name with % in it
    ("/iiif/3/leads-out.ct2/info.json", 404),
    ("/iiif/3/turned/info.json", 404),  # a folder
    ("/iiif/3/notes.txt/full/max/0/default.png", 500),  # a file of no image format
    ("/iiif/3/missing.ct2/info.json", 404),
    ("/iiif/3/missing.ct2/full/max/0/default.png", 404),
    ("/iiif/3/missing.ct2/nonsense/max/0/default.png", 404),
    ("/records/..%2Fsheet.ct2", 400),
    ("/view/missing.ct2", 404),
    # escapes
    ("/iiif/3/sheet%zz.ct2/info.json", 400),
    ("/iiif/3/sheet%2.ct2/info.json", 400),
    ("/iiif/3/sheet.ct2%00/info.json", 400),
    # regions
    (f"{GOOD}/0,0,0,10/max/0/default.png", 400),
    (f"{GOOD}/-1,0,10,10/max/0/default.png", 400),
    (f"{GOOD}/0,0,10/max/0/default.png", 400),
    (f"{GOOD}/5000,0,10,10/max/0/default.png", 400),
    (f"{GOOD}/99999999999999999999,0,1,1/max/0/default.png", 400),
    (f"{GOOD}/pct:0,0,0,10/max/0/default.png", 400),
    (f"{GOOD}/pct:1e3,0,10,10/max/0/default.png", 400),
    (f"{GOOD}/pct:,0,10,10/max/0/default.png", 400),
    (f"{GOOD}/fullish/max/0/default.png", 400),
    # sizes
    (f"{GOOD}/full/-5,/0/default.png", 400),
    (f"{GOOD}/full/0,/0/default.png", 400),
    (f"{GOOD}/full/,/0/default.png", 400),
    (f"{GOOD}/full/!100,/0/default.png", 400),
    (f"{GOOD}/full/pct:0/0/default.png", 400),
    (f"{GOOD}/full/pct:101/0/default.png", 400),
    (f"{GOOD}/full/2101,/0/default.png", 400),  # larger than the region without ^
    (f"{GOOD}/full/99999999999,/0/default.png", 400),
    (f"{GOOD}/full/^2900,/0/default.png", 403),  # more than maxArea
    (f"{GOOD}/full/^pct:1000/0/default.png", 403),
    (f"{GOOD}/full/^3001,1/0/default.png", 403),  # wider than maxWidth
    # rotations, qualities, formats
    (f"{GOOD}/full/max/45/default.png", 501),
    (f"{GOOD}/full/max/361/default.png", 400),
    (f"{GOOD}/full/max/-90/default.png", 400),
    (f"{GOOD}/full/max/!/default.png", 400),
    (f"{GOOD}/full/max/0/color.png", 501),
    (f"{GOOD}/full/max/0/sepia.png", 400),
    (f"{GOOD}/full/max/0/default", 400),
    (f"{GOOD}/full/max/0/default.gif", 501),
    (f"{GOOD}/full/max/0/default.exe", 400),
    # other paths
    ("/iiif/3/", 400),
    ("/elsewhere", 404),
    ("/openseadragon/../../etc/passwd", 404),
    ("/iiif/3/" + "a" * 5000 + "/info.json", 400),
]


@pytest.mark.parametrize("path,status", BAD_REQUESTS)
def test_bad_requests_get_their_status(server, path, status):
    answer = server.request(path)
    assert answer.status == status, answer.body
    if status >= 400:
        assert answer.body.startswith(str(status).encode())


def test_a_long_request_is_refused_by_the_server_library(server):
    answer = server.request("/iiif/3/sheet.ct2/info.json", headers={"X-Long": "x" * 100000})
    assert answer.status in (413, 414, 431)


def test_other_methods_are_refused_and_a_preflight_is_answered(server):
    assert server.request("/iiif/3/sheet.ct2/info.json", method="POST").status == 405
    assert server.request("/iiif/3/sheet.ct2/info.json", method="DELETE").status == 405
    preflight = server.request("/iiif/3/sheet.ct2/info.json", method="OPTIONS",
                               headers={"Origin": "http://viewer.example",
                                        "Access-Control-Request-Method": "GET"})
    assert preflight.status == 204 and preflight.headers["access-control-allow-origin"] == "*"
    assert "GET" in preflight.headers["access-control-allow-methods"]


def test_caching_headers_and_conditional_requests(server):
    path = f"{GOOD}/0,0,512,512/max/0/default.png"
    first = server.request(path)
    assert first.headers["access-control-allow-origin"] == "*"
    assert "max-age" in first.headers["cache-control"]
    tag, modified = first.headers["etag"], first.headers["last-modified"]
    assert server.request(path, headers={"If-None-Match": tag}).status == 304
    assert server.request(path, headers={"If-None-Match": '"other"'}).status == 200
    assert server.request(path, headers={"If-Modified-Since": modified}).status == 304
    assert server.request(path, headers={"If-Modified-Since": "Mon, 01 Jan 1990 00:00:00 GMT"}).status == 200
    head = server.request(path, method="HEAD")
    assert head.status == 200 and head.body == b""
    assert head.headers["etag"] == tag and head.headers["content-length"] == str(len(first.body))
    # Another cut of the same file has another tag.
    assert server.request(f"{GOOD}/512,0,512,512/max/0/default.png").headers["etag"] != tag


def test_a_damaged_file_answers_an_error_and_the_server_goes_on(server):
    for path in ["/iiif/3/damaged.ct2/info.json", "/iiif/3/damaged.ct2/full/max/0/default.png",
                 "/iiif/3/damaged.ct2/0,0,512,512/max/0/default.png",
                 "/iiif/3/damaged.ct1/info.json", "/iiif/3/damaged.ct1/0,0,512,512/max/0/default.png"]:
        answer = server.request(path)
        assert answer.status == 500 and b"cannot be read: " in answer.body, answer.body
    assert server.request(f"{GOOD}/info.json").status == 200


def test_a_file_replaced_while_served(tmp_path):
    first = pattern_page(1200, 900)
    calsfilter.save(tmp_path / "live.ct2", first, format="cals2")
    running = Server(tmp_path, "--quiet")
    try:
        before = running.request("/iiif/3/live.ct2/0,0,512,512/max/0/default.png")
        assert json.loads(running.request("/iiif/3/live.ct2/info.json").body)["width"] == 1200
        # A new version is renamed over the old one, as a careful writer does.
        second = ~first[:800, :1000]
        calsfilter.save(tmp_path / "new.ct2", second, format="cals2")
        os.replace(tmp_path / "new.ct2", tmp_path / "live.ct2")
        info = json.loads(running.request("/iiif/3/live.ct2/info.json").body)
        assert (info["width"], info["height"]) == (1000, 800)
        after = running.request("/iiif/3/live.ct2/0,0,512,512/max/0/default.png",
                                headers={"If-None-Match": before.headers["etag"]})
        assert after.status == 200 and after.headers["etag"] != before.headers["etag"]
        assert np.array_equal(after.image() == 0, second[:512, :512])
        # Cut short in place: an error for the image, and the server goes on.
        data = (tmp_path / "live.ct2").read_bytes()
        (tmp_path / "live.ct2").write_bytes(data[:3000])
        assert running.request("/iiif/3/live.ct2/600,0,400,400/max/0/default.png").status == 500
        assert running.request("/").status == 200
    finally:
        running.stop()


def test_the_index_lists_the_images_with_thumbnails(server):
    page = server.request("/").body.decode()
    for name in ["sheet.ct2", "sheet.ct1", "sheet.g4", "turned/view5.ct2", "pages.tif", "pages.pdf"]:
        assert f">{name}<" in page
    assert "2100 x 1500" in page
    assert 'src="/iiif/3/sheet.ct2/full/!160,160/0/default.png"' in page
    assert "/iiif/3/pages.tif/manifest" in page
    assert "notes.txt" not in page and "secret" not in page and "leads-out" not in page
    # A damaged file of ours is listed with the library's reason, and without a thumbnail.
    row = page[page.index(">damaged.ct2<"):].split("</tr>")[0]
    assert "<img" not in row and len(row) > 40
    thumbnail = server.request("/iiif/3/sheet.ct2/full/!160,160/0/default.png")
    assert thumbnail.status == 200 and thumbnail.image().shape == (114, 160)


def test_the_viewer_page_uses_our_own_openseadragon(server):
    page = server.request("/view/turned%2Fview5.ct2").body.decode()
    assert 'src="/openseadragon/openseadragon.min.js"' in page
    assert "/iiif/3/turned%2Fview5.ct2/info.json" in page
    assert "http" not in page.replace(f"http://127.0.0.1:{server.port}", "")
    every_page = server.request("/view/pages.pdf").body.decode()
    assert "pages.pdf%401/info.json" in every_page and "pages.pdf%402/info.json" in every_page
    assert "sequenceMode: true" in every_page
    assert "pages.pdf%401" not in server.request("/view/pages.pdf@2").body.decode()
    script = server.request("/openseadragon/openseadragon.min.js")
    assert script.status == 200 and script.headers["content-type"] == "text/javascript"


def test_options_no_index_and_a_stop_by_signal(served):
    running = Server(served, "--no-index")
    assert running.request("/").status == 404
    assert running.request(f"{GOOD}/info.json").status == 200
    running.process.send_signal(signal.SIGINT)
    status, out, log = running.stop()
    assert status == 0 and "stopped on SIGINT" in out
    assert '"GET /iiif/3/sheet.ct2/info.json" 200' in log


def test_serve_refuses_what_it_cannot_serve(tmp_path):
    import subprocess

    from conftest import calstool_path

    for arguments, words in [([str(tmp_path / "none")], "no folder"),
                             ([str(tmp_path), "--bind", "example.com"], "--bind"),
                             ([], "one folder")]:
        done = subprocess.run([calstool_path(), "serve", *arguments], capture_output=True,
                              text=True, timeout=30)
        assert done.returncode == 2 and words in done.stderr


def test_concurrent_requests_give_what_one_at_a_time_gives(served, tmp_path):
    # A fresh server, so that many threads decode, average and cache the same tiles at once.
    from concurrent.futures import ThreadPoolExecutor

    paths = [f"/iiif/3/{name}/{x},{y},512,512/{size}/0/gray.png"
             for name in ("sheet.ct2", "sheet.ct1", "turned%2Fview5.ct2")
             for x, y in [(0, 0), (512, 0), (0, 512)] for size in ("max", "64,")]
    paths += [f"/iiif/3/sheet.ct2/full/{w},/0/default.png" for w in (263, 525, 1050, 100)]
    running = Server(served, "--quiet", "--threads", "8", "--cache-mb", "2")
    try:
        with ThreadPoolExecutor(16) as pool:
            together = list(pool.map(lambda path: running.request(path), paths * 4))
        alone = [running.request(path) for path in paths]
    finally:
        status, _, log = running.stop()
    assert status == 0, log
    for index, answer in enumerate(together):
        assert answer.status == 200
        assert answer.body == alone[index % len(paths)].body, paths[index % len(paths)]
