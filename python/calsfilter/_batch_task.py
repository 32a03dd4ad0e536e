"""What a batch worker does with a group of inputs: each converted through the package's
export, its output written whole, and one record for each input, whatever happens to it.

A task may run again after its worker died: it then finds the outputs that the first run
renamed into place (and writes them again, or with --no-clobber leaves them) and overwrites
the pending file that the first run left half written.
"""

from __future__ import annotations

import dataclasses
import os
import time
from typing import Any, Iterable

from . import _batch_files as files
from ._batch_plan import Item, page_file_name
from ._errors import Error
from ._export import ExportResult, export, export_pages

LEFT_AS_IT_IS = "exists already; left as it is (--no-clobber)"


@dataclasses.dataclass(frozen=True)
class Settings:
    """How every file of a batch is converted."""

    format: str
    no_clobber: bool = False
    split_pages: bool = False
    pdfa: bool = False
    upright: bool = False
    verify: bool = True
    max_pixels: int | None = None
    dpi: int | None = None
    view_perspective: int | None = None
    records: tuple[tuple[str, str], ...] = ()
    salvage: bool = False
    folder: str = "."
    """The batch's working folder, which relative paths start from on every worker."""
    output_dir: str | None = None
    """The output folder, which no output leaves (None: not checked)."""

    def where(self, location: str) -> str:
        if files.is_url(location):
            return location
        return os.path.join(self.folder, location)

    def export_arguments(self) -> dict[str, Any]:
        # One thread per file: the cluster already runs a file on every worker.
        return {"format": self.format, "pdfa": self.pdfa, "upright": self.upright,
                "verify": self.verify, "threads": 1, "max_pixels": self.max_pixels,
                "dpi": self.dpi, "view_perspective": self.view_perspective,
                "records": self.records or None, "salvage": self.salvage}


def record(item: Item, result: str, message: str = "", page_files: list[str] | None = None,
           warnings: Iterable[str] = (), notes: Iterable[str] = ()) -> dict[str, Any]:
    """One input's line of the report, as calstool writes it."""
    written: dict[str, Any] = {"input": item.input,
                               "output": page_files[0] if page_files else item.output,
                               "result": result}
    if message:
        written["message"] = message
    written["notes"] = list(notes)
    if warnings:
        written["warnings"] = list(warnings)
    if page_files:
        written["pageFiles"] = page_files
    return written


def describe(error: BaseException) -> str:
    """The reason a conversion failed, without the file's name (the record has it)."""
    if isinstance(error, Error):
        return f"{error.message} (result {int(error.code)})"
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error) or type(error).__name__


def _source(location: str) -> Any:
    """What export reads: the path of a local file, the bytes of any other."""
    path = files.local_path(location)
    return path if path is not None else files.read_bytes(location)


def _write_pages(item: Item, pages: list[ExportResult], settings: Settings) -> dict[str, Any]:
    """The pages of a split input, every one or none."""
    if len(pages) == 1:
        return _write_one(item, pages[0], settings)
    names = [page_file_name(item.output, page, len(pages)) for page in range(1, len(pages) + 1)]
    if settings.no_clobber:
        there = [name for name in names if files.exists(settings.where(name))]
        if there:
            return record(item, "skipped", f"{there[0]}: {LEFT_AS_IT_IS}")
    written: list[str] = []
    try:
        for name, page in zip(names, pages):
            if not files.write_whole(settings.where(name), [page.data or b""],
                                     replace=not settings.no_clobber):
                raise FileExistsError(0, f"{name}: {LEFT_AS_IT_IS}")
            written.append(name)
    except BaseException:
        for name in written:
            _remove(settings.where(name))
        raise
    return record(item, "converted", page_files=names,
                  warnings=[warning for page in pages for warning in page.warnings],
                  notes=[note for page in pages for note in page.notes])


def _remove(location: str) -> None:
    path = files.local_path(location)
    if path is not None:
        os.unlink(path)
    else:
        files.file_system(location)[0].rm(files.file_system(location)[1])


def _write_one(item: Item, written: ExportResult, settings: Settings) -> dict[str, Any]:
    if not files.write_whole(settings.where(item.output), [written.data or b""],
                             replace=not settings.no_clobber):
        return record(item, "skipped", LEFT_AS_IT_IS)
    return record(item, "converted", warnings=written.warnings, notes=written.notes)


def convert_item(item: Item, settings: Settings) -> dict[str, Any]:
    """Converts one input; never raises for a file that fails. The record names the files as
    the batch was given them, which relative paths it resolves from its working folder."""
    if item.refusal:
        return record(item, "skipped" if item.skipped else "failed", item.refusal)
    output = settings.where(item.output)
    if settings.no_clobber and files.exists(output):
        files.remove_pending(output)
        return record(item, "skipped", LEFT_AS_IT_IS)
    # A link inside the output folder must not lead an output out of it.
    if settings.output_dir is not None and not files.stays_below(
            output, settings.where(settings.output_dir)):
        return record(item, "failed", f"not written: a link leads it outside {settings.output_dir}")
    if files.same_place(settings.where(item.input), output):
        return record(item, "failed", "the output is the input file itself")
    try:
        source = _source(settings.where(item.input))
        if settings.split_pages:
            return _write_pages(item, export_pages(source, **settings.export_arguments()),
                                settings)
        return _write_one(item, export(None, source, **settings.export_arguments()), settings)
    except Exception as error:  # noqa: BLE001 - any failure is this file's record
        return record(item, "failed", describe(error))


def convert_group(items: list[Item], settings: Settings) -> tuple[list[dict[str, Any]], float]:
    """Runs on a worker: the records of a group of inputs, and the seconds they took. The
    folders that received outputs are synced once, after all of them."""
    started = time.monotonic()
    records = [convert_item(item, settings) for item in items]
    folders = {os.path.dirname(path) for written in records if written["result"] == "converted"
               for path in _local_outputs(written, settings)}
    for folder in folders:
        try:
            files.sync_folder(folder)
        except OSError as error:
            for written in records:
                if written["result"] == "converted" and any(
                        os.path.dirname(path) == folder
                        for path in _local_outputs(written, settings)):
                    written["result"] = "failed"
                    written["message"] = f"cannot write the folder: {describe(error)}"
    return records, time.monotonic() - started


def _local_outputs(written: dict[str, Any], settings: Settings) -> list[str]:
    outputs = written.get("pageFiles") or [written["output"]]
    local = (files.local_path(settings.where(output)) for output in outputs)
    return [path for path in local if path is not None]
