"""The batch's account: the JSON report (one record per input, as calstool convert --report
writes it), the summary on standard output, and the progress line on the terminal.

Records are kept in a temporary file as they come, not in memory; the report is written from
it whole at the end, counts first."""

from __future__ import annotations

import json
import sys
import tempfile
import time
from typing import Any, Iterator, TextIO

from . import _batch_files as files

RESULTS = ("converted", "failed", "skipped")


class Account:
    """Every record of a batch, counted and kept for the report."""

    def __init__(self) -> None:
        self._spool = tempfile.TemporaryFile("w+", encoding="utf-8")
        self.counts = dict.fromkeys(RESULTS, 0)
        self.split = 0
        self.page_files = 0
        self.failures: list[tuple[str, str]] = []

    @property
    def total(self) -> int:
        return sum(self.counts.values())

    def add(self, written: dict[str, Any]) -> None:
        self.counts[written["result"]] += 1
        if written["result"] == "converted" and written.get("pageFiles"):
            self.split += 1
            self.page_files += len(written["pageFiles"])
        if written["result"] == "failed":
            self.failures.append((written["input"], written.get("message", "")))
        self._spool.write(json.dumps(written, ensure_ascii=False) + "\n")

    def _report_chunks(self) -> Iterator[bytes]:
        counts = ", ".join(f'"{result}": {self.counts[result]}' for result in RESULTS)
        yield ("{" + counts + ', "files": [').encode()
        self._spool.seek(0)
        for number, line in enumerate(self._spool):
            yield (("\n  " if number == 0 else ",\n  ") + line.rstrip("\n")).encode("utf-8")
        yield b"\n]}\n"

    def write_report(self, location: str) -> None:
        self._spool.flush()
        files.write_whole(location, self._report_chunks())

    def close(self) -> None:
        self._spool.close()


def summary(account: Account, format: str, output_dir: str) -> str:
    """What calstool prints after a batch."""
    line = (f"converted {account.counts['converted']} of {account.total} files to {format} in "
            f"{output_dir}")
    if account.split:
        line += f" ({account.split} split into {account.page_files} page files)"
    if account.counts["skipped"]:
        line += f"; {account.counts['skipped']} left as they were"
    if account.counts["failed"]:
        line += f"; {account.counts['failed']} failed:"
    return "\n".join([line] + [f"  {name}: {message}" for name, message in account.failures])


def _duration(seconds: float) -> str:
    seconds = int(seconds + 0.5)
    hours, rest = divmod(seconds, 3600)
    return f"{hours}:{rest // 60:02d}:{rest % 60:02d}" if hours else f"{rest // 60}:{rest % 60:02d}"


class Progress:
    """Files done, the rate and the time left, on one line of a terminal; nothing elsewhere."""

    def __init__(self, stream: TextIO = sys.stderr, shown: bool | None = None):
        self._stream = stream
        self.shown = stream.isatty() if shown is None else shown
        self._started = time.monotonic()
        self._drawn = 0.0
        self.total: int | None = None
        """The number of inputs, once they have been counted."""

    def line(self, done: int) -> str:
        elapsed = max(time.monotonic() - self._started, 1e-9)
        rate = done / elapsed
        text = f"{done} files done, {rate:.0f} files/s"
        if self.total:
            text = f"{done} of {self.total} files done, {rate:.0f} files/s"
            if rate > 0:
                text += f", {_duration(max(self.total - done, 0) / rate)} left"
        return text

    def update(self, done: int) -> None:
        now = time.monotonic()
        if not self.shown or now - self._drawn < 0.2:
            return
        self._drawn = now
        self._stream.write("\r\033[K" + self.line(done))
        self._stream.flush()

    def print_line(self, text: str) -> None:
        """A line of its own above the progress line."""
        if self.shown:
            self._stream.write("\r\033[K")
            self._drawn = 0.0
        print(text, file=self._stream)

    def finish(self) -> None:
        if self.shown:
            self._stream.write("\r\033[K")
            self._stream.flush()
