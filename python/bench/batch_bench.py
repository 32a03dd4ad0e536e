#!/usr/bin/env python3
"""Files per second of python -m calsfilter.batch on a Dask cluster of 1, 2 and 4 workers, and
of calstool convert -o DIR -r -j N on the same tree, on this machine.

    scripts/python python/bench/batch_bench.py [--files 4000] [--to tiff] [--workers 1,2,4]
        [--calstool build/release/tools/calstool]

The tree holds the corpus pages of tests/data saved as CALS Type 1, Type 2 and Group 4 tile
files, copied round-robin into folders of 100 files. Each run writes a fresh output folder;
the cluster (a dask scheduler and N dask worker processes of one thread on 127.0.0.1) is up
before the clock starts, so the batch's time holds its client, its walk, its tasks and its
writes. Each figure is the best of --repeat runs. A benchmark, not a test: it judges nothing.
"""

from __future__ import annotations

import argparse
import json
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests"))

import calsfilter  # noqa: E402
from corpus import CORPUS, CORPUS_PAGES, TOP, read_tiff_page  # noqa: E402

EXTENSIONS = {"cals1": ".cal", "cals2": ".ct2", "g4tile": ".g4"}


def make_tree(top: Path, files: int) -> None:
    pages = []
    for name in CORPUS_PAGES:
        page = read_tiff_page(CORPUS / name)
        pixels = calsfilter.g4_decode(page.strip, page.width, page.height)
        for format, extension in EXTENSIONS.items():
            pages.append((calsfilter.save(None, pixels, format=format, dpi=page.dpi),
                          extension))
    for number in range(files):
        data, extension = pages[number % len(pages)]
        path = top / f"box{number // 100:04d}" / f"sheet{number:06d}{extension}"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


class Cluster:
    """A scheduler and workers on 127.0.0.1, for as long as the with block lasts."""

    def __init__(self, folder: Path, workers: int):
        self.folder, self.workers, self.processes = folder, workers, []

    def __enter__(self) -> str:
        address_file = self.folder / "scheduler.json"
        address_file.unlink(missing_ok=True)
        dask = [sys.executable, "-m", "dask"]
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        self.processes.append(subprocess.Popen(
            dask + ["scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                    "--scheduler-file", str(address_file)], **quiet))
        while not address_file.exists() or not address_file.read_text().strip():
            time.sleep(0.1)
        for _ in range(self.workers):
            self.processes.append(subprocess.Popen(
                dask + ["worker", "--scheduler-file", str(address_file), "--host", "127.0.0.1",
                        "--nthreads", "1", "--no-nanny", "--no-dashboard"], **quiet))
        address = json.loads(address_file.read_text())["address"]
        from dask.distributed import Client

        with Client(address, timeout=60) as client:
            client.wait_for_workers(self.workers, timeout=60)
        return address

    def __exit__(self, *_) -> None:
        for process in reversed(self.processes):
            process.terminate()
        for process in self.processes:
            process.wait()


def timed(command: list[str], folder: Path, output: Path) -> float:
    shutil.rmtree(output, ignore_errors=True)
    start = time.perf_counter()
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def best(command: list[str], folder: Path, output: Path, repeat: int) -> float:
    return min(timed(command, folder, output) for _ in range(repeat))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=4000)
    parser.add_argument("--to", default="tiff")
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--calstool", default=str(TOP / "build" / "release" / "tools" / "calstool"))
    options = parser.parse_args()
    counts = [int(count) for count in options.workers.split(",")]
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        make_tree(folder / "in", options.files)
        output = folder / "out"
        rows = []
        for count in counts:
            with Cluster(folder, count) as address:
                batch = best([sys.executable, "-m", "calsfilter.batch", "--to", options.to, "-o",
                              "out", "-r", "in", "-q", "--scheduler", address], folder, output,
                             options.repeat)
            tool = best([options.calstool, "convert", "--to", options.to, "-o", "out", "-r",
                         "in", "-q", "-j", str(count)], folder, output, options.repeat)
            rows.append((count, options.files / batch, options.files / tool))
    print(f"{options.files} files to {options.to}, best of {options.repeat}")
    print(f"{'workers':>7} {'batch files/s':>14} {'calstool files/s':>17} {'batch/calstool':>15}"
          f" {'batch speed-up':>15}")
    for count, batch, tool in rows:
        print(f"{count:>7} {batch:>14.0f} {tool:>17.0f} {batch / tool:>15.2f}"
              f" {batch / rows[0][1]:>15.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
