#!/usr/bin/env python3
"""Loading through Python against loading through the C++ API, and threads over a folder.

    scripts/python python/bench/load_bench.py [--build build/release] [--workers 8] [--copies 8]

Every corpus page is saved in every format into a temporary folder. Each file is loaded
(one decoding thread) by cpp_load_bench, a Google Benchmark program over cals::load, and
right after by calsfilter.load here; the table gives the time of each and their
ratio (python / C++). Both take the fastest of several repetitions, which a busy machine
disturbs least. Then the whole folder is loaded by 1 thread and by --workers threads,
each load on one decoding thread, through Python and through C++, and the speed-ups are
printed: on a busy machine the second says how far the processors let threads scale. A benchmark, not a test: it
judges nothing and always exits 0 unless it cannot run.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))

import calsfilter  # noqa: E402
from corpus import CORPUS, CORPUS_PAGES, TOP, read_tiff_page  # noqa: E402

REPETITIONS = 7


def make_folder(folder: Path) -> list[Path]:
    paths = []
    for name in CORPUS_PAGES:
        page = read_tiff_page(CORPUS / name)
        pixels = calsfilter.g4_decode(page.strip, page.width, page.height)
        for format in calsfilter.LOAD_FORMATS:
            path = folder / f"{Path(name).stem}.{format}"
            calsfilter.save(path, pixels, format=format, dpi=page.dpi)
            paths.append(path)
    return paths


def cpp_times(program: Path, paths: list[Path]) -> dict[str, float]:
    """The fastest of the repetitions, in seconds per load, of each file through the C++ API,
    and of the whole folder on 1 and 8 threads ("folder/1", "folder/8")."""
    finished = subprocess.run(
        [str(program), "--benchmark_format=json", f"--benchmark_repetitions={REPETITIONS}",
         "--benchmark_min_time=0.2"] + [str(path) for path in paths],
        check=True, capture_output=True, text=True)
    times: dict[str, float] = {}
    for run in json.loads(finished.stdout)["benchmarks"]:
        if run.get("run_type") == "iteration":
            name = run["run_name"].replace("/real_time", "")
            seconds = run["real_time"] / 1000.0  # reported in milliseconds
            times[name] = min(times.get(name, seconds), seconds)
    return times


def python_time(path: Path) -> float:
    """The fastest of the repetitions, in seconds per calsfilter.load of one file, timed as
    Google Benchmark times."""
    source = str(path)
    calls = 1
    while True:  # as many calls as fill 0.2 s
        start = time.perf_counter()
        for _ in range(calls):
            calsfilter.load(source, threads=1)
        spent = time.perf_counter() - start
        if spent >= 0.2:
            break
        calls = max(calls * 2, int(calls * 0.25 / max(spent, 1e-6)))
    samples = []
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        for _ in range(calls):
            calsfilter.load(source, threads=1)
        samples.append((time.perf_counter() - start) / calls)
    return min(samples)


def folder_time(paths: list[Path], workers: int) -> tuple[float, float]:
    """Best of three: seconds to load every file on `workers` threads, and the processors
    busy meanwhile (processor time over elapsed time: above 1 only when loads run at once,
    which they can only with the interpreter lock released)."""
    best, busy = float("inf"), 0.0
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for _ in range(3):
            start, processor = time.perf_counter(), time.process_time()
            # Each image is dropped once loaded, as the C++ side does and a batch would.
            for _ in pool.map(lambda path: calsfilter.load(path, threads=1).width, paths):
                pass
            spent = time.perf_counter() - start
            if spent < best:
                best, busy = spent, (time.process_time() - processor) / spent
    return best, busy


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=TOP / "build" / "release")
    parser.add_argument("--workers", type=int, default=8)
    # A folder of 21 files is a few large pages and many small ones: its largest page alone
    # takes a third of the time on one thread, which bounds any speed-up. A batch of
    # thousands is many of each, as the folder loaded this many times over is.
    parser.add_argument("--copies", type=int, default=8)
    options = parser.parse_args()
    program = options.build / "python" / "cpp_load_bench"
    if not program.is_file():
        print(f"load_bench: {program} is not built (a build with CALS_BUILD_BENCH on)",
              file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as folder:
        paths = make_folder(Path(folder))
        print(f"{'file':28} {'C++ ms':>9} {'Python ms':>10} {'ratio':>7}")
        ratios = []
        for path in paths:
            # Each file through C++ and at once through Python, so that both see the same
            # machine.
            theirs = cpp_times(program, [path])[str(path)]
            ours = python_time(path)
            ratios.append(ours / theirs)
            print(f"{path.name:28} {theirs * 1e3:9.3f} {ours * 1e3:10.3f} {ours / theirs:7.3f}")
        print(f"python / C++: median {statistics.median(ratios):.3f}, "
              f"largest {max(ratios):.3f} (target: at most 1.10)")

        batch = [path for _ in range(options.copies) for path in paths]
        one, _ = folder_time(batch, 1)
        many, busy = folder_time(batch, options.workers)
        print(f"the folder {options.copies} times ({len(batch)} loads) in Python: "
              f"1 thread {one * 1e3:.1f} ms, "
              f"{options.workers} threads {many * 1e3:.1f} ms, speed-up {one / many:.2f}x "
              f"(target: at least 4x), {busy:.1f} processors busy")
        cpp = cpp_times(program, batch)
        print(f"the same loads through C++: 1 thread {cpp['folder/1'] * 1e3:.1f} ms, 8 threads "
              f"{cpp['folder/8'] * 1e3:.1f} ms, speed-up {cpp['folder/1'] / cpp['folder/8']:.2f}x")
        print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
