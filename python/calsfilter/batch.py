"""Converts files by the thousand or the million over a Dask cluster, as calstool convert -o
DIR does on one machine:

    python -m calsfilter.batch --to FMT -o DIR [OPTIONS] [FILE...]

Every input gets one record in the report, and every output is written whole under a pending
name and renamed into place: a worker that dies leaves no file, and the scheduler runs its
tasks again elsewhere. A rerun with --no-clobber does only what is missing. Inputs and outputs
are paths or fsspec URLs (file://, and others whose packages are installed); the file list is
read and walked as the work goes, a folder at a time, never held whole.

The exit status is 0 when every file was converted or left as it was, 1 otherwise.
"""

from __future__ import annotations

import argparse
import contextlib
import itertools
import os
import sys
import threading
from typing import Any, Iterable, Iterator

from ._batch_files import check_creatable, make_folder
from ._batch_plan import FolderUnreadable, Inputs, Item, ListUnreadable, plan
from ._batch_report import Account, Progress, summary
from ._batch_task import Settings, convert_group, record
from ._formats import SAVE_FORMATS

_RECORD_KEYWORDS = ("srcdocid", "dstdocid", "txtfilid", "figid", "srcgph", "doccls", "notes")
_LARGEST_PIXEL_LIMIT = 2200000000


def _number(name: str, lowest: int, highest: int):
    def parse(text: str) -> int:
        try:
            number = int(text, 10)
        except ValueError:
            number = None
        if number is None or not lowest <= number <= highest or not text.strip().isdigit():
            raise argparse.ArgumentTypeError(
                f"{name} takes a whole number from {lowest} to {highest}, not '{text}'")
        return number
    return parse


def _format(text: str) -> str:
    if text not in SAVE_FORMATS:
        raise argparse.ArgumentTypeError(f"--to takes {', '.join(SAVE_FORMATS)}, not '{text}'")
    return text


def _record(text: str) -> tuple[str, str]:
    keyword, equals, value = text.partition("=")
    if not equals or keyword not in _RECORD_KEYWORDS:
        raise argparse.ArgumentTypeError(
            f"--set takes KEY=VALUE with KEY one of {', '.join(_RECORD_KEYWORDS)}, not '{text}'")
    return keyword, value


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python -m calsfilter.batch", description=__doc__.split("\n\n")[0],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    add = parser.add_argument
    add("files", nargs="*", metavar="FILE", help="a file, or with -r a folder, to convert")
    add("--to", required=True, type=_format, metavar="FMT",
        help=f"the output format: {', '.join(SAVE_FORMATS)}")
    add("-o", "--output-dir", required=True, metavar="DIR",
        help="convert every FILE into DIR, named after it with FMT's extension; the folders of "
             "a FILE given by a relative path are kept under DIR")
    add("-r", "--recursive", action="store_true",
        help="a FILE (or a line of LIST) that is a folder stands for every file below it")
    add("--files-from", metavar="LIST",
        help="also take the files named in LIST, one path a line (- for standard input)")
    add("-n", "--no-clobber", action="store_true",
        help="leave an output that exists as it is and say so (to resume a batch)")
    add("--report", metavar="FILE",
        help="write FILE as JSON, one record per input (result, output, notes)")
    add("--split-pages", action="store_true",
        help="write each page of a multi-page input to a file of its own, DIR's name with "
             "-p0001, -p0002 ... before the extension (every page or none)")
    add("--dpi", type=_number("--dpi", 1, 65535), metavar="N",
        help="the resolution to record, in dots per inch (1 to 65535)")
    add("--orientation", type=_number("--orientation", 0, 8), metavar="V",
        help="the viewPerspective (0 to 8) to record in a CALS or TIFF output")
    add("--upright", action="store_true",
        help="turn the pixels so that the image stands as its orientation says it should be "
             "viewed (the output is then recorded upright, viewPerspective 0)")
    add("--set", type=_record, action="append", default=[], metavar="KEY=VALUE",
        help=f"set a CALS document record ({', '.join(_RECORD_KEYWORDS)}) in a CALS, TIFF or "
             "PDF output; may be given again")
    add("--pdfa", action="store_true", help="PDF output: write PDF/A-2b")
    add("--no-verify", action="store_true",
        help="copy Group 4 code without first decoding it to check it")
    add("--salvage", action="store_true",
        help="a damaged input: keep the rows (or strips, tiles) that decode, the "
             "rest white; the report's warnings say where the data broke and what was kept")
    add("--max-pixels", type=_number("--max-pixels", 1, _LARGEST_PIXEL_LIMIT), metavar="N",
        help=f"the largest width x height that is decoded (1 to {_LARGEST_PIXEL_LIMIT})")
    add("-q", "--quiet", action="store_true", help="no notes, no progress line")
    add("--scheduler", metavar="ADDRESS",
        help="the Dask scheduler to run on (tcp://host:8786); by default a local cluster of "
             "one worker process per core")
    add("-j", "--jobs", type=_number("--jobs", 1, 4096), metavar="N",
        help="the local cluster's worker processes (default: one per core)")
    add("--task-seconds", type=float, default=1.0, metavar="S",
        help="the work that one task is given, in seconds (default 1): files are grouped so")
    return parser


class _GroupSizer:
    """How many files make a task of about the wanted seconds, from the tasks done so far."""

    def __init__(self, seconds: float, largest: int = 5000):
        self._seconds = max(seconds, 1e-3)
        self._largest = largest
        self._per_file: float | None = None

    def size(self) -> int:
        if self._per_file is None:
            return 1
        return max(1, min(self._largest, round(self._seconds / max(self._per_file, 1e-6))))

    def learn(self, files_done: int, seconds: float) -> None:
        if files_done == 0:
            return
        per_file = seconds / files_done
        self._per_file = per_file if self._per_file is None else (
            0.8 * self._per_file + 0.2 * per_file)


def _groups(items: Iterable[Item | FolderUnreadable], sizer: _GroupSizer,
            account: Account, progress: Progress) -> Iterator[list[Item]]:
    """The items in groups of the sizer's size; an unreadable folder is reported at once."""
    group: list[Item] = []
    for item in items:
        if isinstance(item, FolderUnreadable):
            progress.print_line(f"{item.folder}: {item}")
            account.add(record(Item(item.folder, ""), "failed", str(item)))
            continue
        group.append(item)
        if len(group) >= sizer.size():
            yield group
            group = []
    if group:
        yield group


def _count_inputs(inputs: Inputs, progress: Progress) -> None:
    """Counts the inputs beside the work, for the time left."""
    try:
        progress.total = sum(1 for found in plan(inputs) if isinstance(found, Item))
    except Exception:  # noqa: BLE001 - the count only serves the progress line
        pass


def _print_record(written: dict[str, Any], progress: Progress, quiet: bool) -> None:
    """What calstool prints of a file: its notes, and why it failed or was left alone."""
    if not quiet:
        for note in written["notes"]:
            progress.print_line(f"{written['output']}: note: {note}")
    if written["result"] == "failed" or (written["result"] == "skipped" and not quiet):
        shown = written["output"] if written["result"] == "skipped" else ""
        shown = shown or written["input"]
        progress.print_line(f"{shown}: {written.get('message', '')}")


def _client(options: argparse.Namespace, closing: contextlib.ExitStack) -> Any:
    """A client of the scheduler asked for, or of a local cluster that ends with the batch."""
    from dask.distributed import Client, LocalCluster

    if options.scheduler:
        return closing.enter_context(Client(options.scheduler))
    workers = options.jobs or len(os.sched_getaffinity(0)) or 1
    cluster = closing.enter_context(LocalCluster(
        n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None))
    return closing.enter_context(Client(cluster))


def _run(client: Any, inputs: Inputs, settings: Settings, account: Account, progress: Progress,
        quiet: bool, task_seconds: float = 1.0,
        planned: Iterator[Item | FolderUnreadable] | None = None) -> None:
    """Converts every input (the items of `planned`, where a plan has begun) on the client's
    cluster, the records into account. Tasks in flight are bounded; each new one goes out as
    one comes back."""
    from dask.distributed import as_completed

    threads = sum(client.nthreads().values()) if client.nthreads() else 0
    window = max(8, 3 * threads)
    sizer = _GroupSizer(task_seconds)
    groups = _groups(plan(inputs) if planned is None else planned, sizer, account, progress)
    in_flight: dict[str, list[Item]] = {}
    finished = as_completed()
    # The files of a task that failed for good, to be tried again one a task.
    alone: list[Item] = []

    def submit(group: list[Item]) -> None:
        future = client.submit(convert_group, group, settings, pure=False, retries=2)
        in_flight[future.key] = group
        finished.add(future)

    def submit_next() -> bool:
        group = [alone.pop()] if alone else next(groups, None)
        if group is None:
            return False
        submit(group)
        return True

    for _ in range(window):
        if not submit_next():
            break
    for future in finished:
        group = in_flight.pop(future.key)
        try:
            records, seconds = future.result()
            sizer.learn(len(group), seconds)
        except Exception as error:  # noqa: BLE001 - a task that failed for good
            records = []
            if len(group) > 1:
                # One file may have killed the workers that ran it: it alone fails.
                alone.extend(reversed(group))
            else:
                records = [record(group[0], "failed", f"the task failed: {error!r}")]
        future.release()
        for written in records:
            account.add(written)
            _print_record(written, progress, quiet)
        progress.update(account.total)
        # The window is kept full as the tasks grow larger.
        while len(in_flight) < window and submit_next():
            pass


def main(arguments: list[str] | None = None) -> int:
    options = _parser().parse_args(arguments)
    inputs = Inputs(tuple(options.files), options.output_dir, options.to, options.recursive,
                    options.files_from, options.split_pages, options.report)
    settings = Settings(options.to, options.no_clobber, options.split_pages, options.pdfa,
                        options.upright, not options.no_verify, options.max_pixels, options.dpi,
                        options.orientation, tuple(options.set), options.salvage, os.getcwd(),
                        options.output_dir)
    try:
        make_folder(options.output_dir)
    except OSError as error:
        print(f"{options.output_dir}: cannot create the directory: {error.strerror or error}",
              file=sys.stderr)
        return 1
    if options.report:
        try:
            check_creatable(options.report)
        except OSError as error:
            print(f"{options.report}: --report cannot be written: {error.strerror or error}",
                  file=sys.stderr)
            return 2
    progress = Progress(shown=False if options.quiet else None)
    if progress.shown and options.files_from != "-":
        threading.Thread(target=_count_inputs, args=(inputs, progress), daemon=True).start()
    # The plan begins before a cluster starts: a list of files that cannot be read ends the
    # batch at once.
    planned = plan(inputs)
    try:
        planned = itertools.chain(list(itertools.islice(planned, 1)), planned)
    except ListUnreadable as error:
        print(error, file=sys.stderr)
        return 1
    account = Account()
    try:
        with contextlib.ExitStack() as closing:
            try:
                client = _client(options, closing)
            except OSError as error:  # TimeoutError included: no scheduler answers there
                print(f"{options.scheduler}: cannot reach the scheduler: {error}",
                      file=sys.stderr)
                return 1
            try:
                _run(client, inputs, settings, account, progress, options.quiet,
                     options.task_seconds, planned)
            except ListUnreadable as error:
                print(error, file=sys.stderr)
                return 1
        progress.finish()
        print(summary(account, options.to, options.output_dir))
        ok = account.counts["failed"] == 0
        if options.report:
            try:
                account.write_report(options.report)
            except OSError as error:
                print(f"{options.report}: cannot write the report: {error.strerror or error}",
                      file=sys.stderr)
                ok = False
        return 0 if ok else 1
    finally:
        account.close()


if __name__ == "__main__":
    sys.exit(main())
