"""The inputs of a batch and the output of each, as calstool convert -o DIR names them, made
one folder at a time so that a tree of millions of files is never listed whole.

The rules are the library's batch planner, the one calstool plans with: the FILE arguments,
then the lines of --files-from, each folder walked with -r; the output of each input below the
output folder; what is refused (two inputs for one output, --split-pages page-file clashes, the
--report file) and what a walk skips. What stays here is what the library cannot see: inputs
and lists given as fsspec URLs, whose folders are listed here and whose files are handed to
the planner with their places below the output folder.
"""

from __future__ import annotations

import dataclasses
import os
import posixpath
from typing import Any, Iterable, Iterator

from . import _batch_files as files
from . import _native  # type: ignore[attr-defined]  # the extension has no stubs


@dataclasses.dataclass(frozen=True)
class Item:
    input: str
    output: str
    refusal: str = ""
    """Why the input is not converted at all, or ""."""
    skipped: bool = False
    """The refusal leaves the input alone (a FIFO found by a walk), rather than failing it."""


@dataclasses.dataclass(frozen=True)
class Inputs:
    files: tuple[str, ...]
    output_dir: str
    format: str
    recursive: bool = False
    files_from: str | None = None
    split_pages: bool = False
    report: str | None = None
    """The --report file, which no input or output may be."""


def page_file_name(output: str, page: int, pages: int) -> str:
    """The name of page (from 1) of a file of pages pages written to output: out-p0001.png,
    with as many digits as the last page needs, four at least."""
    return str(_native.batch_page_file_name(output, page, pages))


def split_output_of(output: str) -> str:
    """The output whose page file output could be ("out-p0002.png": "out.png"), or ""."""
    return str(_native.batch_split_output_of(output))


class FolderUnreadable(Exception):
    """A folder of the tree (or the list of files) could not be read; the batch goes on with
    the others."""

    def __init__(self, folder: str, message: str):
        super().__init__(message)
        self.folder = folder


class ListUnreadable(OSError):
    """The list of files cannot be opened: nothing is planned."""

    def __init__(self, listed: str, message: str):
        super().__init__(f"{listed}: {message}")
        self.listed = listed


_SKIPS = frozenset({"not_a_file", "walked_already"})
_UNREADABLE = frozenset({"unreadable_folder", "unreadable_list"})


def _items(step: Iterable[tuple[str, str, str, str]]) -> Iterator[Item | FolderUnreadable | str]:
    """The planner's items; a URL it leaves to us comes as its str."""
    for location, output, message, why in step:
        if why == "url":
            yield location
        elif why in _UNREADABLE:
            yield FolderUnreadable(location, message)
        else:
            yield Item(location, output, message, why in _SKIPS)


def _url_place(location: str) -> str:
    """The name below the output folder of an input given as a URL."""
    return posixpath.basename(files.file_system(location)[1].rstrip("/"))


def _walk_remote(top: str, planner: Any, inputs: Inputs) -> Iterator[Item | FolderUnreadable]:
    """The files below a folder that only fsspec can list, a folder at a time: each folder's
    files planned as one step, then the folders below it in name order, the output folder left
    out."""
    fs, root = files.file_system(top)
    root = root.rstrip("/")
    skipped = None
    if files.is_url(inputs.output_dir):
        skipped = files.file_system(inputs.output_dir)[1].rstrip("/")
    base = _url_place(top)
    folders = [root]
    while folders:
        folder = folders.pop()
        location = fs.unstrip_protocol(folder)
        try:
            found = fs.ls(folder, detail=True)
        except OSError as error:
            yield FolderUnreadable(location, f"cannot read the folder: {error}")
            continue
        below = posixpath.relpath(folder, root)
        place = base if below == "." else posixpath.join(base, below)
        names = sorted(posixpath.basename(entry["name"]) for entry in found
                       if entry["type"] != "directory")
        step = planner.plan_found([(files.join(location, name), posixpath.join(place, name))
                                   for name in names], True)
        for item in _items(step):
            if not isinstance(item, str):
                yield item
        folders.extend(path for path in sorted((entry["name"].rstrip("/") for entry in found
                                                if entry["type"] == "directory"), reverse=True)
                       if path != skipped)


def _plan_url(location: str, planner: Any, inputs: Inputs) -> Iterator[Item | FolderUnreadable]:
    """A named input given as a URL: a local folder (file://) is walked by the planner, next;
    a folder elsewhere is walked here; a file is planned by its name."""
    local = files.local_path(location)
    if inputs.recursive and local is not None and os.path.isdir(local):
        planner.add_first(local)
        return
    if inputs.recursive and local is None and files.is_folder(location):
        yield from _walk_remote(location, planner, inputs)
        return
    for item in _items(planner.plan_found([(location, _url_place(location))], False)):
        if not isinstance(item, str):
            yield item


def _drain(planner: Any, inputs: Inputs) -> Iterator[Item | FolderUnreadable]:
    """Every step the planner has, in order."""
    while (step := planner.next()) is not None:
        for item in _items(step):
            if isinstance(item, str):
                yield from _plan_url(item, planner, inputs)
            else:
                yield item


def _report_location(report: str | None) -> str:
    if report is None:
        return ""
    local = files.local_path(report)
    return local if local is not None else report


def plan(inputs: Inputs) -> Iterator[Item | FolderUnreadable]:
    """Every input's item, in order, a folder at a time. ListUnreadable when the list of files
    cannot be opened."""
    planner = _native.BatchPlanner(
        inputs.output_dir, _native.batch_output_extension(inputs.format),
        passed_folder=files.local_path(inputs.output_dir) or "", recursive=inputs.recursive,
        split_pages=inputs.split_pages, report=_report_location(inputs.report))
    for name in inputs.files:
        planner.add(name)
    listed = inputs.files_from
    remote_list = listed is not None and files.local_path(listed) is None
    if listed is not None and not remote_list:
        why = planner.add_list(files.local_path(listed))
        if why:
            raise ListUnreadable(listed, why)
    yield from _drain(planner, inputs)
    if listed is not None and remote_list:
        import fsspec

        with fsspec.open(listed, "rb") as lines:
            for line in lines:
                planner.add_line(line)
                yield from _drain(planner, inputs)
