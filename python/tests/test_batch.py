"""python -m calsfilter.batch: what it plans, how it writes, what a worker's task does with
each file, and the command over a local cluster (the cluster test kills a worker)."""

from __future__ import annotations

import io
import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import types
from pathlib import Path

import pytest

import calsfilter
from calsfilter import _batch_files as files
from calsfilter._batch_plan import Inputs, Item, plan
from calsfilter._batch_task import Settings, convert_group
from conftest import SAMPLES


def planned(inputs: Inputs) -> list[tuple[str, str, str]]:
    return [(item.input, item.output, item.refusal) for item in plan(inputs)]


def test_outputs_keep_the_tree_and_clashes_are_refused(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for name in ["box1/a.cal", "box1/a.ct2", "box1/sub/b.g4", "box2/a.cal",
                 "box1/.a.tif.calsfilter-batch", "box1/x-p0001.g4", "box1/x.cal", "out/old.cal"]:
        Path(name).parent.mkdir(parents=True, exist_ok=True)
        Path(name).write_bytes(b"")
    os.mkfifo("box1/pipe")  # read, it would wait for a writer for ever
    os.symlink("..", "box1/sub/up")
    listed = tmp_path / "list.txt"
    listed.write_text("box2/a.cal\r\n\n" + str(tmp_path / "box2" / "a.cal") + "\n")
    inputs = Inputs(("box1", "box2", "out"), "out", "tiff", recursive=True,
                    files_from=str(listed), split_pages=True)
    assert planned(inputs) == [
        # The walk: sorted, a folder at a time, pending files passed over.
        ("box1/a.cal", "out/box1/a.tif", ""),
        ("box1/a.ct2", "out/box1/a.tif", "not converted: box1/a.cal is also written to "
                                         "out/box1/a.tif"),
        ("box1/x-p0001.g4", "out/box1/x-p0001.tif", "not converted: out/box1/x-p0001.tif may "
         "be a page of box1/x.cal, written to out/box1/x.tif with --split-pages"),
        ("box1/x.cal", "out/box1/x.tif", ""),
        ("box1/pipe", "", "skipped: a FIFO found below a folder is read only when it is named"),
        ("box1/sub/b.g4", "out/box1/sub/b.tif", ""),
        ("box1/sub/up", "", "skipped: a link to a folder that the walk takes already"),
        ("box2/a.cal", "out/box2/a.tif", ""),
        # The output folder is no input of the walks, except where it is named itself.
        ("out/old.cal", "out/out/old.tif", ""),
        # The lines of the list come last; a clash names the input planned first.
        ("box2/a.cal", "out/box2/a.tif", "not converted: box2/a.cal is also written to "
                                         "out/box2/a.tif"),
        # An absolute path keeps its name only.
        (str(tmp_path / "box2" / "a.cal"), "out/a.tif", ""),
    ]
    assert planned(Inputs(("box1/a.cal", "../up/c.cal", "-", "list.txt"), "o", "g4tile",
                          report="list.txt")) == [
        ("box1/a.cal", "o/box1/a.g4", ""),
        ("../up/c.cal", "o/c.g4", ""),
        ("-", "o/-.g4", "standard input (-) serves only convert IN OUT"),
        ("list.txt", "o/list.g4", "not converted: --report names this input"),
    ]
    assert planned(Inputs(("box2/a.cal",), "o", "tiff", report="o/box2/a.tif")) == [
        ("box2/a.cal", "o/box2/a.tif", "not converted: --report names its output")]


def test_an_unreadable_folder_is_reported_and_the_walk_goes_on(tmp_path):
    if os.geteuid() == 0:
        pytest.skip("root reads every folder")
    (tmp_path / "a" / "shut").mkdir(parents=True)
    (tmp_path / "a" / "z.cal").write_bytes(b"")
    (tmp_path / "a" / "shut").chmod(0)
    try:
        found = list(plan(Inputs((str(tmp_path / "a"),), "o", "tiff", recursive=True)))
    finally:
        (tmp_path / "a" / "shut").chmod(0o755)
    assert "cannot read the folder" in str(found[1]) and found[0].input.endswith("z.cal")


def test_outputs_are_written_whole_and_keep_what_was_there(tmp_path):
    target = tmp_path / "deep" / "out.tif"
    assert files.write_whole(str(target), [b"ab", b"cd"])
    target.chmod(0o640)
    # A stale pending file of a task that died, even one linked to the output already.
    pending = Path(files.pending_path(str(target)))
    os.link(target, pending)
    assert files.write_whole(str(target), [b"new"])
    assert target.read_bytes() == b"new" and stat.S_IMODE(target.stat().st_mode) == 0o640
    os.link(target, pending)
    assert not files.write_whole(str(target), [b"other"], replace=False)
    assert target.read_bytes() == b"new"
    assert sorted(path.name for path in target.parent.iterdir()) == ["out.tif"]


def two_page_tiff(folder: Path) -> Path:
    path = folder / "two.tif"
    calsfilter.export(path, SAMPLES[:2], format="tiff")
    return path


def test_a_task_gives_one_record_per_input(tmp_path):
    two = two_page_tiff(tmp_path)
    (tmp_path / "junk.cal").write_bytes(b"no drawing" * 50)
    shutil.copy(SAMPLES[2], tmp_path / "one.g4")
    items = [Item(str(two), str(tmp_path / "o" / "two.cal")),
             Item(str(tmp_path / "one.g4"), str(tmp_path / "o" / "one.cal")),
             Item(str(tmp_path / "junk.cal"), str(tmp_path / "o" / "junk.cal")),
             Item(str(tmp_path / "one.g4"), str(tmp_path / "one.g4")),
             Item("x", "y", "not converted: refused")]
    settings = Settings("cals1", split_pages=True, records=(("notes", "box 7"),), dpi=300)
    records, seconds = convert_group(items, settings)
    assert seconds >= 0
    assert [(entry["result"], entry.get("message", "")) for entry in records] == [
        ("converted", ""), ("converted", ""),
        ("failed", "The image or file kind is not supported in this format. (result -13)"),
        ("failed", "the output is the input file itself"),
        ("failed", "not converted: refused")]
    pages = [str(tmp_path / "o" / f"two-p000{page}.cal") for page in (1, 2)]
    assert records[0]["pageFiles"] == pages and records[0]["output"] == pages[0]
    for page, sample in zip(pages, SAMPLES):
        written = calsfilter.load(page)
        assert (written.pixels == calsfilter.load(sample).pixels).all()
        assert written.dpi == (300, 300) and ("notes", "box 7") in written.records
    assert "pageFiles" not in records[1]  # one page keeps the output's own name
    assert sorted(path.name for path in (tmp_path / "o").iterdir()) == [
        "one.cal", "two-p0001.cal", "two-p0002.cal"]

    # A writer that died between linking its pending file and removing it left both.
    pending = Path(files.pending_path(str(tmp_path / "o" / "one.cal")))
    os.link(tmp_path / "o" / "one.cal", pending)
    again, _ = convert_group(items[:2], Settings("cals1", no_clobber=True, split_pages=True))
    assert [entry["result"] for entry in again] == ["skipped", "skipped"]
    assert not pending.exists()


def test_no_output_is_written_through_a_link_out_of_the_output_folder(tmp_path):
    (tmp_path / "o").mkdir()
    (tmp_path / "elsewhere").mkdir()
    os.symlink(tmp_path / "elsewhere", tmp_path / "o" / "box")
    settings = Settings("g4tile", output_dir=str(tmp_path / "o"))
    records, _ = convert_group([Item(str(SAMPLES[0]), str(tmp_path / "o" / "box" / "a.g4")),
                                Item(str(SAMPLES[0]), str(tmp_path / "o" / "a.g4"))], settings)
    assert [(entry["result"], entry.get("message")) for entry in records] == [
        ("failed", f"not written: a link leads it outside {tmp_path / 'o'}"), ("converted", None)]
    assert not any((tmp_path / "elsewhere").iterdir())


def test_fsspec_urls_in_and_out(tmp_path):
    fsspec = pytest.importorskip("fsspec")
    memory = fsspec.filesystem("memory")
    memory.pipe("/batch-in/box/a.ct2", Path(SAMPLES[1]).read_bytes())
    found = list(plan(Inputs(("memory://batch-in",), "memory://batch-out", "g4tile",
                             recursive=True)))
    assert [(item.input, item.output) for item in found] == [
        ("memory:///batch-in/box/a.ct2", "memory://batch-out/batch-in/box/a.g4")]
    records, _ = convert_group(found, Settings("g4tile"))
    assert records[0]["result"] == "converted", records
    written = calsfilter.load(memory.cat_file("/batch-out/batch-in/box/a.g4"))
    assert (written.pixels == calsfilter.load(SAMPLES[1]).pixels).all()
    assert memory.find("/batch-out") == ["/batch-out/batch-in/box/a.g4"]
    url = f"file://{tmp_path}/o"
    records, _ = convert_group([Item(found[0].input, url + "/a.tif")], Settings("tiff"))
    assert records[0]["result"] == "converted" and (tmp_path / "o" / "a.tif").is_file()


def test_the_command_over_a_local_cluster(tmp_path):
    pytest.importorskip("dask.distributed")
    source = tmp_path / "in"
    for sample, name in zip(SAMPLES, ["a/one.ct1", "a/two.ct2", "b/three.g4"]):
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(sample, source / name)
    (source / "b" / "notes.txt").write_text("not a drawing")
    # Bytes after the end of the Group 4 data are left out, and the engine says so.
    with (source / "a" / "one.ct1").open("ab") as one:
        one.write(b"JUNK AFTER THE DATA")
    command = [sys.executable, "-m", "calsfilter.batch", "--to", "cals1", "-o", "out", "-r",
               "in", "-j", "2", "--report", "report.json"]
    finished = subprocess.run(command, cwd=tmp_path, capture_output=True, text=True,
                              timeout=300)
    assert finished.returncode == 1, finished.stderr  # one fails, the others go on
    assert "converted 3 of 4 files to cals1 in out; 1 failed:" in finished.stdout
    assert "in/b/notes.txt: " in finished.stderr
    left_out = "19 bytes after the end of the Group 4 data are left out"
    assert f"out/in/a/one.cal: note: {left_out}" in finished.stderr
    report = json.loads((tmp_path / "report.json").read_text())
    assert (report["converted"], report["failed"], report["skipped"]) == (3, 1, 0)
    assert [entry["notes"] for entry in report["files"]
            if entry["input"] == "in/a/one.ct1"] == [[left_out]]
    for sample, name in zip(SAMPLES, ["a/one.cal", "a/two.cal", "b/three.cal"]):
        converted = calsfilter.load(tmp_path / "out" / "in" / name)
        assert (converted.pixels == calsfilter.load(sample).pixels).all()

    (tmp_path / "out" / "in" / "a" / "two.cal").unlink()
    rerun = subprocess.run(command + ["--no-clobber"], cwd=tmp_path, capture_output=True,
                           text=True, timeout=300)
    assert "converted 1 of 4 files to cals1 in out; 2 left as they were; 1 failed:" in \
        rerun.stdout, rerun.stderr


def test_a_scheduler_that_does_not_answer_is_said_so(tmp_path):
    pytest.importorskip("dask.distributed")
    with socket.socket() as unused:
        unused.bind(("127.0.0.1", 0))
        address = "tcp://127.0.0.1:%d" % unused.getsockname()[1]
    environment = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="2s")
    finished = subprocess.run([sys.executable, "-m", "calsfilter.batch", "--to", "tiff", "-o",
                               "out", "--scheduler", address, str(SAMPLES[0])], cwd=tmp_path,
                              capture_output=True, text=True, env=environment, timeout=120)
    assert finished.returncode == 1
    assert finished.stderr.startswith(f"{address}: cannot reach the scheduler: ")
    # A list of files that cannot be read ends the batch before any scheduler is asked.
    missing = tmp_path / "no-such-list.txt"
    finished = subprocess.run([sys.executable, "-m", "calsfilter.batch", "--to", "tiff", "-o",
                               "out", "--scheduler", address, "--files-from", str(missing)],
                              cwd=tmp_path, capture_output=True, text=True, env=environment,
                              timeout=120)
    assert finished.returncode == 1
    assert finished.stderr.startswith(f"{missing}: cannot open the list of files"), \
        finished.stderr


def test_option_values_are_checked_as_calstool_checks_them(tmp_path):
    for arguments, said in [(["--to", "bmp"], "--to takes cals1, cals2, g4tile, tiff, pdf, "
                                              "png, not 'bmp'"),
                            (["--to", "tiff", "--dpi", "0"], "--dpi takes a whole number "
                                                             "from 1 to 65535, not '0'"),
                            (["--to", "tiff", "--set", "title=x"], "--set takes KEY=VALUE"),
                            (["--to", "tiff", "--report", "no/such/folder/r.json"],
                             "no/such/folder/r.json: --report cannot be written: No such file")]:
        finished = subprocess.run([sys.executable, "-m", "calsfilter.batch", "-o", "out",
                                   *arguments], cwd=tmp_path, capture_output=True, text=True)
        assert finished.returncode == 2 and said in finished.stderr


def test_progress_shows_on_a_terminal_only(monkeypatch):
    from calsfilter import _batch_report

    clock = iter([100.0, 110.0, 110.0, 120.0, 120.0, 130.0, 130.0])
    monkeypatch.setattr(_batch_report, "time",
                        types.SimpleNamespace(monotonic=lambda: next(clock)))
    shown, hidden = io.StringIO(), io.StringIO()
    progress = _batch_report.Progress(shown, shown=True)
    progress.update(50)
    progress.total = 200
    progress.update(100)
    assert shown.getvalue().split("\r\033[K")[1:] == [
        "50 files done, 5 files/s", "100 of 200 files done, 5 files/s, 0:20 left"]
    _batch_report.Progress(hidden).update(10)  # a StringIO is no terminal
    assert hidden.getvalue() == ""


def test_salvage_keeps_what_decodes_and_says_what_was_lost(tmp_path):
    cut = tmp_path / "cut.cal"
    cut.write_bytes(Path(SAMPLES[0]).read_bytes()[:3000])
    items = [Item(str(cut), str(tmp_path / "o" / "cut.g4"))]
    refused, _ = convert_group(items, Settings("g4tile"))
    assert refused[0]["result"] == "failed" and not (tmp_path / "o").exists()
    kept, _ = convert_group(items, Settings("g4tile", salvage=True))
    lost = "the data breaks at row 248 of 1100: rows 248 to 1100 are white (kept 22%)"
    assert (kept[0]["result"], kept[0]["warnings"]) == ("converted", [lost])
    whole = calsfilter.load(SAMPLES[0]).pixels
    salvaged = calsfilter.load(tmp_path / "o" / "cut.g4").pixels
    # Rows count from 1 in the words: rows 1 to 247 are kept, the rest white.
    assert (salvaged[:247] == whole[:247]).all() and not salvaged[247:].any()
    assert calsfilter.export_pages(cut, format="tiff", salvage=True)[0].warnings == (lost,)


def test_a_file_that_fails_its_task_for_good_fails_alone(tmp_path, monkeypatch):
    distributed = pytest.importorskip("dask.distributed")
    from calsfilter import _batch_task, batch

    convert = _batch_task.convert_item

    calls = []

    def poisoned(item, settings):
        calls.append(Path(item.input).name)
        if "poison" in item.input:
            raise SystemError("the worker went down with this file")
        return convert(item, settings)

    monkeypatch.setattr(_batch_task, "convert_item", poisoned)
    names = [f"a{number:02d}.ct1" for number in range(11)] + ["poison.ct1", "z.ct1"]
    for name in names:
        shutil.copy(SAMPLES[0], tmp_path / name)
    account = batch.Account()
    inputs = Inputs((str(tmp_path),), str(tmp_path / "o"), "g4tile", recursive=True)
    with distributed.Client(processes=False, n_workers=1, threads_per_worker=2,
                            dashboard_address=None) as client:
        # After the first tasks, the rest go as one: the poisoned file's task fails for good.
        batch._run(client, inputs, Settings("g4tile"), account,
                   batch.Progress(io.StringIO()), quiet=True, task_seconds=1e9)
    # The task ran (and was retried) with its neighbours, which then ran again alone.
    assert calls.count("a10.ct1") > 1 and calls.count("a00.ct1") == 1
    assert account.counts == {"converted": 12, "failed": 1, "skipped": 0}
    assert account.failures == [(str(tmp_path / "poison.ct1"), "the task failed: "
                                 "SystemError('the worker went down with this file')")]
