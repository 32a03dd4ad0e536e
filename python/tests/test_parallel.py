"""Threads and processes: the interpreter lock is released, so loads and saves run side by side
and give what one thread gives; Info, Image and errors cross process boundaries."""

from __future__ import annotations

import concurrent.futures
import pickle
import sys
import threading

import numpy as np

import calsfilter
from conftest import CORPUS_PAGES, SAMPLES


def folder_of_files(corpus_pixels, tmp_path):
    paths = []
    for name in CORPUS_PAGES:
        pixels, dpi = corpus_pixels[name]
        for format in calsfilter.LOAD_FORMATS:
            path = tmp_path / f"{name}.{format}"
            calsfilter.save(path, pixels, format=format, dpi=dpi)
            paths.append(path)
    return paths


def test_eight_threads_give_what_one_gives(corpus_pixels, tmp_path):
    paths = folder_of_files(corpus_pixels, tmp_path)
    one = [calsfilter.load(path, threads=1) for path in paths]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        loaded = list(pool.map(lambda path: calsfilter.load(path, threads=1), paths))
        many = list(pool.map(lambda path: calsfilter.load(path, threads=8), paths))
        saved = list(pool.map(lambda image: image.save(), one))
    assert loaded == one and many == one
    assert saved == [path.read_bytes() for path in paths]


def test_tile_threads_do_not_change_files(corpus_pixels):
    pixels, _ = corpus_pixels["drawing-e.tif"]
    for format in ("cals2", "g4tile"):
        files = {threads: calsfilter.save(None, pixels, format=format, threads=threads)
                 for threads in (1, 3, 8)}
        assert len(set(files.values())) == 1


def load_in_worker(path):
    return calsfilter.identify(path), calsfilter.load(path)


def test_info_and_image_pickle_through_a_process_pool():
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        results = list(pool.map(load_in_worker, [str(path) for path in SAMPLES]))
    for path, (info, image) in zip(SAMPLES, results):
        assert info == calsfilter.identify(path)
        assert image == calsfilter.load(path)
        assert not image.packed.flags.writeable
    info, image = results[1]
    assert pickle.loads(pickle.dumps(info)) == info
    again = pickle.loads(pickle.dumps(image, protocol=5))
    assert again == image and again.records == image.records
    np.testing.assert_array_equal(again.upright(), image.upright())


def test_errors_reach_the_caller_of_a_process_pool(tmp_path):
    cut = tmp_path / "cut.cal"
    cut.write_bytes(SAMPLES[0].read_bytes()[:3000])
    with concurrent.futures.ProcessPoolExecutor(1) as pool:
        future = pool.submit(calsfilter.load, str(cut))
        error = future.exception()
    assert isinstance(error, calsfilter.FormatError)
    assert error.filename == str(cut) and error.code == calsfilter.Result.DATA_ENDED_EARLY


def progress_while(call, tries=5):
    """Whether another thread runs while `call` is at work. Time slicing is put off, so the
    other thread can run during the call only where the call gives up the interpreter lock;
    a few tries, as a busy machine may not wake the other thread in time."""
    return any(progress_during(call) for _ in range(tries))


def progress_during(call):
    started, progressed = threading.Event(), threading.Event()

    def other():
        started.wait()
        progressed.set()

    thread = threading.Thread(target=other)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(60)
    try:
        thread.start()
        started.set()
        call()
        during = progressed.is_set()
    finally:
        sys.setswitchinterval(interval)
        thread.join()
    return during


def test_the_lock_is_given_up_while_a_large_page_is_loaded_or_saved():
    pixels = np.zeros((6000, 8000), bool)
    pixels[::7, :] = True
    pixels[:, ::13] = True
    packed = np.packbits(pixels, axis=1)  # rows of bits as given, so nothing is packed first
    for format in ("cals1", "cals2"):
        data = calsfilter.save(None, pixels, format=format)
        assert progress_while(
            lambda: calsfilter.save(None, packed, width=8000, format=format)), format
        assert progress_while(lambda: calsfilter.load(data)), format
