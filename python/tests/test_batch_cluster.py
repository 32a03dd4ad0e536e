"""python -m calsfilter.batch on a real Dask cluster of one scheduler and three worker
processes on 127.0.0.1, one of them killed with SIGKILL halfway: nothing lost, nothing
doubled, nothing half written, and a rerun with --no-clobber does only what is missing."""

from __future__ import annotations

import json
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pytest

import calsfilter

pytest.importorskip("dask.distributed")

FILES = 2000
DAMAGED = {7, 500, 1234, 1999}
FORMATS = ("cals1", "cals2", "g4tile")
EXTENSIONS = {"cals1": ".cal", "cals2": ".ct2", "g4tile": ".g4"}


def make_tree(top: Path) -> dict[Path, np.ndarray]:
    """FILES small pages in 20 folders, each different, a few of them damaged: the pixels of
    each good one by its path relative to top."""
    random = np.random.default_rng(34)
    pixels_of = {}
    for number in range(FILES):
        pixels = random.random((96, 160)) < 0.1
        format = FORMATS[number % 3]
        name = top / f"box{number % 20:02d}" / f"sheet{number:04d}{EXTENSIONS[format]}"
        name.parent.mkdir(parents=True, exist_ok=True)
        data = calsfilter.save(None, pixels, format=format, dpi=200)
        if number in DAMAGED:
            # Cut inside the coded data, or no drawing at all.
            data = data[: len(data) - 40] if number % 2 else b"not a drawing" * 10
        else:
            pixels_of[name.relative_to(top)] = pixels
        name.write_bytes(data)
    return pixels_of


def start(command: list[str], log: Path) -> subprocess.Popen:
    return subprocess.Popen(command, stdout=log.open("wb"), stderr=subprocess.STDOUT)


def dask_command(role: str) -> list[str]:
    # The interpreter of the tests, which imports calsfilter, runs the scheduler and workers.
    return [sys.executable, "-m", "dask", role]


@pytest.fixture
def cluster(tmp_path):
    """(scheduler address, [worker processes]); everything stopped afterwards."""
    address_file = tmp_path / "scheduler.json"
    processes = [start(dask_command("scheduler") + [
        "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
        "--scheduler-file", str(address_file)], tmp_path / "scheduler.log")]
    try:
        deadline = time.monotonic() + 60
        while not address_file.exists() or not address_file.read_text().strip():
            assert time.monotonic() < deadline, (tmp_path / "scheduler.log").read_text()
            assert processes[0].poll() is None, (tmp_path / "scheduler.log").read_text()
            time.sleep(0.1)
        address = json.loads(address_file.read_text())["address"]
        workers = [start(dask_command("worker") + [
            "--scheduler-file", str(address_file), "--host", "127.0.0.1", "--nthreads", "1",
            "--no-nanny", "--no-dashboard"], tmp_path / f"worker{n}.log") for n in range(3)]
        processes += workers
        from dask.distributed import Client

        with Client(address, timeout=60) as client:
            client.wait_for_workers(3, timeout=60)
        yield address, workers
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
        for process in processes:
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()


def every_file(top: Path) -> set[Path]:
    return {path.relative_to(top) for path in top.rglob("*") if path.is_file()}


def test_a_worker_killed_halfway_loses_nothing(tmp_path, cluster):
    address, workers = cluster
    source, output, report = tmp_path / "in", tmp_path / "out", tmp_path / "report.json"
    pixels_of = make_tree(source)
    command = [sys.executable, "-m", "calsfilter.batch", "--to", "tiff", "-o", output, "-r",
               "in", "--report", report, "--scheduler", address, "--task-seconds", "0.05"]

    # Files, not pipes: nobody reads them until the batch ends.
    logs = [(tmp_path / name).open("w+") for name in ("batch.out", "batch.err")]
    batch = subprocess.Popen([str(part) for part in command], cwd=tmp_path, text=True,
                             stdout=logs[0], stderr=logs[1])
    while batch.poll() is None and len(every_file(output) if output.exists() else ()) < FILES // 3:
        time.sleep(0.01)
    assert batch.poll() is None, "the batch ended before a worker could be killed"
    workers[1].send_signal(signal.SIGKILL)
    batch.wait(timeout=600)
    stdout, stderr = ((log.seek(0), log.read())[1] for log in logs)
    assert workers[1].wait() == -signal.SIGKILL
    # The scheduler saw it go with tasks in hand, which ran again elsewhere.
    removed = re.findall(r"Remove worker .*processing: (\d+)",
                         (tmp_path / "scheduler.log").read_text())
    assert removed and int(removed[0]) > 0, removed

    assert batch.returncode == 1, stderr  # the damaged files fail; the others do not
    records = json.loads(report.read_text())
    inputs = [entry["input"] for entry in records["files"]]
    assert len(inputs) == FILES and len(set(inputs)) == FILES
    failed = {entry["input"] for entry in records["files"] if entry["result"] == "failed"}
    damaged = {str(Path("in") / name) for name in every_file(source)} - {
        str(Path("in") / name) for name in pixels_of}
    assert failed == damaged and len(damaged) == len(DAMAGED)
    assert (records["converted"], records["failed"], records["skipped"]) == (
        FILES - len(DAMAGED), len(DAMAGED), 0)
    assert f"converted {FILES - len(DAMAGED)} of {FILES} files to tiff" in stdout
    for name in damaged:
        assert stderr.count(f"{name}:") == 1

    # Every output whole and exact, and nothing else: no pending or half-written file.
    expected = {Path("in") / name.with_suffix(".tif") for name in pixels_of}
    assert every_file(output) == expected
    for name, pixels in pixels_of.items():
        page = calsfilter.export_pages(output / "in" / name.with_suffix(".tif"),
                                       format="g4tile")
        assert (calsfilter.load(page[0].data).pixels == pixels).all(), name

    # A rerun with --no-clobber converts only what is missing.
    missing = sorted(expected)[::400]
    for name in missing:
        (output / name).unlink()
    rerun = subprocess.run([str(part) for part in command] + ["--no-clobber", "-q"],
                           cwd=tmp_path, capture_output=True, text=True, timeout=600)
    records = json.loads(report.read_text())
    assert (records["converted"], records["failed"], records["skipped"]) == (
        len(missing), len(DAMAGED), len(expected) - len(missing)), rerun.stderr
    assert {Path(entry["output"]).relative_to(output) for entry in records["files"]
            if entry["result"] == "converted"} == set(missing)
    assert every_file(output) == expected
