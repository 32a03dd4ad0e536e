"""The inputs of a batch and the output of each, as calstool convert -o DIR names them, made
one folder at a time so that a tree of millions of files is never listed whole.

The inputs are the FILE arguments, then the lines of --files-from, each folder walked with -r.
An input given by a relative path keeps its folders under the output folder (box1/0001.cal and
box2/0001.cal do not collide); a file found below a folder given by any other path (or URL)
keeps its folders from that folder on. Two inputs that would be written to one output: the
later one is refused, and so is, with --split-pages, an input whose output has the name of a
page file of another (x-p0001.png beside x.png).
"""

from __future__ import annotations

import dataclasses
import hashlib
import os
import posixpath
import re
import stat
import sys
from typing import Iterable, Iterator

from . import _batch_files as files

# The extension of each output format, as calstool gives it.
EXTENSIONS = {"cals1": ".cal", "cals2": ".ct2", "g4tile": ".g4", "tiff": ".tif", "pdf": ".pdf",
              "png": ".png"}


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
    stem, extension = os.path.splitext(output)
    return f"{stem}-p{page:0{max(4, len(str(pages)))}d}{extension}"


_PAGE_FILE = re.compile(r"^(.*)-p[0-9]{4,}$")


def split_output_of(output: str) -> str:
    """The output whose page file output could be ("out-p0002.png": "out.png"), or ""."""
    stem, extension = os.path.splitext(output)
    matched = _PAGE_FILE.match(stem)
    return matched.group(1) + extension if matched else ""


def _place_of(location: str) -> list[str]:
    """The folders and name below the output folder of an input given as location."""
    if files.is_url(location):
        return [posixpath.basename(files.file_system(location)[1].rstrip("/"))]
    normal = os.path.normpath(location)
    stays = not os.path.isabs(normal) and normal != "." and normal.split(os.sep)[0] != ".."
    return normal.split(os.sep) if stays else [os.path.basename(normal)]


def _output_of(place: list[str], inputs: Inputs) -> str:
    stem, _ = os.path.splitext(place[-1])
    named = place[:-1] + [stem + EXTENSIONS[inputs.format]]
    return files.join(inputs.output_dir, *named)


def _names(inputs: Inputs) -> Iterator[str]:
    """The FILE arguments, then the lines of --files-from, read as they are needed."""
    yield from inputs.files
    if inputs.files_from is None:
        return
    if inputs.files_from == "-":
        yield from _lines(sys.stdin)
    elif files.is_url(inputs.files_from):
        import fsspec

        with fsspec.open(inputs.files_from, "r", encoding="utf-8", newline="") as listed:
            yield from _lines(listed)
    else:
        with open(inputs.files_from, encoding="utf-8", newline="") as listed:
            yield from _lines(listed)


def _lines(listed: Iterable[str]) -> Iterator[str]:
    for line in listed:
        line = line.rstrip("\n").rstrip("\r")
        if line:
            yield line


class FolderUnreadable(Exception):
    """A folder of the tree could not be listed; the batch goes on with the others."""

    def __init__(self, folder: str, reason: str):
        super().__init__(f"cannot read the folder: {reason}")
        self.folder = folder


class Passed(str):
    """Why a walk passes over a file that it found."""


# (folder, sorted file names), (folder, why it cannot be listed), or (file, why it is passed).
_Listing = Iterator[tuple[str, "list[str] | FolderUnreadable | Passed"]]


def _why_not_read(entry: os.DirEntry) -> str:
    """Why a file found below a folder is not read, or "": only regular files are (a FIFO would
    wait for a writer for ever); a link that leads nowhere is kept, to fail by its name."""
    try:
        mode = entry.stat().st_mode
    except OSError:
        return ""
    if stat.S_ISREG(mode):
        return ""
    if stat.S_ISFIFO(mode):
        return "skipped: a FIFO found below a folder is read only when it is named"
    return "skipped: not a regular file; read only when it is named"


def _identity(path: str) -> tuple[int, int] | None:
    try:
        status = os.stat(path)
    except OSError:
        return None
    return status.st_dev, status.st_ino


def _walk_local(top: str, output_dir: str | None) -> _Listing:
    """(folder, sorted file names) of every folder below top, top first, the output folder
    left out, links to folders followed, each folder once; a file the walk does not read, and
    a folder that cannot be listed, come as (path, why)."""
    skipped = _identity(output_dir) if output_dir is not None else None
    walked = {_identity(top)}
    folders = [top]
    while folders:
        folder = folders.pop()
        try:
            with os.scandir(folder) as entries:
                found = list(entries)
        except OSError as error:
            yield folder, FolderUnreadable(folder, error.strerror or str(error))
            continue
        names, below, passed = [], [], []
        for entry in found:
            if _is_folder(entry):
                identity = _identity(entry.path)
                if identity == skipped:
                    continue
                if identity in walked:
                    passed.append((entry.path,
                                   "skipped: a link to a folder that the walk takes already"))
                    continue
                walked.add(identity)
                below.append(entry.path)
            elif not files.is_pending_name(entry.name):
                why = _why_not_read(entry)
                if why:
                    passed.append((entry.path, why))
                else:
                    names.append(entry.name)
        yield folder, sorted(names)
        for path, why in sorted(passed):
            yield path, Passed(why)
        folders.extend(sorted(below, reverse=True))


def _is_folder(entry: os.DirEntry) -> bool:
    try:
        return entry.is_dir()
    except OSError:
        return False


def _walk_remote(top: str, output_dir: str | None) -> _Listing:
    fs, root = files.file_system(top)
    skipped = None
    if output_dir is not None and files.is_url(output_dir):
        skipped = files.file_system(output_dir)[1].rstrip("/")
    folders = [root.rstrip("/")]
    while folders:
        folder = folders.pop()
        try:
            found = fs.ls(folder, detail=True)
        except OSError as error:
            yield fs.unstrip_protocol(folder), FolderUnreadable(folder, str(error))
            continue
        names = sorted(posixpath.basename(entry["name"]) for entry in found
                       if entry["type"] != "directory"
                       and not files.is_pending_name(posixpath.basename(entry["name"])))
        yield fs.unstrip_protocol(folder), names
        below = sorted((entry["name"].rstrip("/") for entry in found
                        if entry["type"] == "directory"), reverse=True)
        folders.extend(path for path in below if path != skipped)


def _walk(top: str, inputs: Inputs
          ) -> Iterator[list[tuple[str, list[str]]] | FolderUnreadable | Item]:
    """Per folder below top: [(input, place)] of its files; or FolderUnreadable, or the item of
    a file passed over."""
    base = _place_of(top)
    local = files.local_path(top)
    if local is not None:
        walked = _walk_local(local, files.local_path(inputs.output_dir))
        relative = lambda folder: os.path.relpath(folder, local)  # noqa: E731
        split = os.sep
    else:
        walked = _walk_remote(top, inputs.output_dir)
        root = files.file_system(top)[1].rstrip("/")
        relative = lambda folder: posixpath.relpath(files.file_system(folder)[1], root)  # noqa
        split = "/"
    for folder, names in walked:
        if isinstance(names, FolderUnreadable):
            yield names
            continue
        if isinstance(names, Passed):
            yield Item(folder, "", str(names), skipped=True)
            continue
        below = [part for part in relative(folder).split(split) if part not in ("", ".")]
        yield [(files.join(folder, name), base + below + [name]) for name in names]


class _Outputs:
    """The outputs handed out so far, 8 bytes each, and the inputs of the current folder's."""

    def __init__(self) -> None:
        self._digests: set[bytes] = set()

    def claim(self, output: str) -> bool:
        digest = hashlib.blake2b(output.encode("utf-8", "surrogateescape"),
                                 digest_size=8).digest()
        if digest in self._digests:
            return False
        self._digests.add(digest)
        return True


def _refused(found: list[tuple[str, list[str]]], inputs: Inputs,
             outputs: _Outputs) -> list[Item]:
    """The items of one folder's inputs (or of one named input), with their refusals."""
    items: list[Item] = []
    first_input_of: dict[str, str] = {}
    for location, place in found:
        output = _output_of(place, inputs)
        refusal = ""
        if location == "-":
            refusal = "standard input (-) serves only convert IN OUT"
        elif inputs.report is not None and files.same_place(location, inputs.report):
            refusal = "not converted: --report names this input"
        elif inputs.report is not None and files.same_place(output, inputs.report):
            refusal = "not converted: --report names its output"
        elif not outputs.claim(output):
            earlier = first_input_of.get(output, "another input")
            refusal = f"not converted: {earlier} is also written to {output}"
        first_input_of.setdefault(output, location)
        items.append(Item(location, output, refusal))
    if inputs.split_pages:
        items = [_page_clash(item, first_input_of) for item in items]
    return items


def _page_clash(item: Item, first_input_of: dict[str, str]) -> Item:
    split = split_output_of(item.output)
    other = first_input_of.get(split) if split else None
    if other is None or item.refusal:
        return item
    return dataclasses.replace(
        item, refusal=f"not converted: {item.output} may be a page of {other}, written to "
                      f"{split} with --split-pages")


def plan(inputs: Inputs) -> Iterator[Item | FolderUnreadable]:
    """Every input's item, in order, a folder at a time."""
    outputs = _Outputs()
    for name in _names(inputs):
        if inputs.recursive and name != "-" and files.is_folder(name):
            for found in _walk(name, inputs):
                if isinstance(found, (FolderUnreadable, Item)):
                    yield found
                else:
                    yield from _refused(found, inputs, outputs)
        else:
            yield from _refused([(name, _place_of(name))], inputs, outputs)
