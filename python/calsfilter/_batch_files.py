"""Where a batch reads and writes: local paths, or fsspec URLs (file://, and any other protocol
whose package is installed), and outputs that appear whole or not at all.

A local output goes through the library's one output writer (unnamed until it is whole, so a
dying worker leaves nothing). An output through fsspec is written under a pending name in its
own folder and renamed over its final name; that name is fixed for each output
(".NAME.calsfilter-batch"), so that a task that a dying worker left half done is overwritten,
not left beside, when the task runs again; like the library's own temporaries it begins with a
dot and holds ".calsfilter-", and walks (calstool's too) pass over it.
"""

from __future__ import annotations

import errno
import os
import posixpath
from typing import Any, Iterable

from . import _native  # type: ignore[attr-defined]  # the extension has no stubs

PENDING_MARK = ".calsfilter-"
_PENDING_TAIL = PENDING_MARK + "batch"
_LONGEST_NAME = 255


def is_url(location: str) -> bool:
    return "://" in location


def file_system(location: str) -> tuple[Any, str]:
    """(fsspec file system, path in it) of a URL, or (None, the path) of a local path. A
    file:// URL is a local path too."""
    if not is_url(location):
        return None, location
    import fsspec.core
    from fsspec.implementations.local import LocalFileSystem

    fs, path = fsspec.core.url_to_fs(location)
    return (None, path) if isinstance(fs, LocalFileSystem) else (fs, path)


def join(location: str, *parts: str) -> str:
    """A location below another one: os.path for local paths, "/" for URLs."""
    if is_url(location):
        return posixpath.join(location, *parts)
    return os.path.join(location, *parts)


def exists(location: str) -> bool:
    fs, path = file_system(location)
    if fs is None:
        return os.path.lexists(path)
    return fs.exists(path)


def is_folder(location: str) -> bool:
    fs, path = file_system(location)
    if fs is None:
        return os.path.isdir(path)
    return fs.isdir(path)


def make_folder(location: str) -> None:
    fs, path = file_system(location)
    if fs is None:
        os.makedirs(path, exist_ok=True)
    else:
        fs.makedirs(path, exist_ok=True)


def read_bytes(location: str) -> bytes:
    fs, path = file_system(location)
    if fs is None:
        with open(path, "rb") as file:
            return file.read()
    return fs.cat_file(path)


def local_path(location: str) -> str | None:
    """The path of a local location (a path or a file:// URL), or None."""
    fs, path = file_system(location)
    return path if fs is None else None


def pending_path(path: str, separator: Any = os.path) -> str:
    """The pending name of an output: its name, cut where the whole would not fit in a name."""
    folder, name = separator.split(path)
    room = _LONGEST_NAME - 1 - len(_PENDING_TAIL)
    leaf = os.fsencode(name)[:room].decode("utf-8", "ignore") if len(os.fsencode(name)) > room \
        else name
    return separator.join(folder, "." + leaf + _PENDING_TAIL)


def write_whole(location: str, chunks: Iterable[bytes], replace: bool = True) -> bool:
    """Writes the chunks as the file at location, whole or not at all. Without replace, a file
    that is there already (or appears meanwhile) is left as it is, and False is returned."""
    fs, path = file_system(location)
    if fs is None:
        return _write_local(path, chunks, replace)
    return _write_remote(fs, path, chunks, replace)


def _write_local(path: str, chunks: Iterable[bytes], replace: bool) -> bool:
    """A local file goes through the library's one output writer: created unnamed in its
    folder, synced and put in place, so that a worker killed meanwhile leaves nothing, and a
    link swapped in is never written through. What an earlier release left under the pending
    name goes first."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    _remove(pending_path(path))
    return _native.write_file(path, b"".join(chunks), replace)


def remove_pending(location: str) -> None:
    """Removes what a writer of the output at location left under its pending name (a local
    one that died between linking it and removing it, mostly)."""
    path = local_path(location)
    if path is not None:
        _remove(pending_path(path))


def stays_below(location: str, folder: str) -> bool:
    """True when a local output, after every link on its way (its folders' and its own), lies
    below folder; an output that is a URL is taken as it is."""
    path, root = local_path(location), local_path(folder)
    if path is None or root is None:
        return True
    real, real_root = os.path.realpath(path), os.path.realpath(root)
    return real != real_root and os.path.commonpath([real, real_root]) == real_root


def check_creatable(location: str) -> None:
    """Raises the OSError that writing a local file at location would meet in its folder
    (a missing folder, no permission), before any work is done for it."""
    path = local_path(location)
    if path is None:
        return
    if os.path.isdir(path):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    pending = pending_path(path)
    _remove(pending)
    os.close(os.open(pending, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666))
    _remove(pending)


def same_place(one: str, other: str) -> bool:
    """True when two locations name one file (whether or not it exists yet)."""
    first, second = local_path(one), local_path(other)
    if first is None or second is None:
        return one == other
    try:
        return os.path.samefile(first, second)
    except OSError:
        return os.path.realpath(first) == os.path.realpath(second)


def _remove(path: str) -> None:
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def sync_folder(folder: str) -> None:
    """Makes the names renamed into a local folder last; a file system that cannot sync a
    folder has done the rename anyway."""
    descriptor = os.open(folder or ".", os.O_RDONLY | os.O_CLOEXEC)
    try:
        os.fsync(descriptor)
    except OSError as error:
        if error.errno not in (errno.EINVAL, errno.EROFS):
            raise
    finally:
        os.close(descriptor)


def _write_remote(fs: Any, path: str, chunks: Iterable[bytes], replace: bool) -> bool:
    folder = posixpath.dirname(path)
    if folder:
        fs.makedirs(folder, exist_ok=True)
    pending = pending_path(path, posixpath)
    try:
        with fs.open(pending, "wb") as file:
            for chunk in chunks:
                file.write(chunk)
        if not replace and fs.exists(path):
            return False
        fs.mv(pending, path)
    finally:
        if fs.exists(pending):
            fs.rm(pending)
    return True
