#!/usr/bin/env python3
"""Converts every file of a folder over a local Dask cluster:

    dask_convert.py --to g4tile [--workers 4] IN_DIR OUT_DIR

Each worker process loads a file (CALS Type 1 or 2, or a Group 4 tile file, recognised by
content), saves it in the asked format under OUT_DIR with its resolution, orientation and
records, and sends back what identify says of the new file; an Info pickles, like an Image.
A file that fails does not stop the others. The exit status is 1 when any file failed.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

import calsfilter

EXTENSIONS = {"cals1": ".cal", "cals2": ".ct2", "g4tile": ".g4", "tiff": ".tif", "pdf": ".pdf",
              "png": ".png"}


def target_of(source: str, output_dir: Path, format: str) -> Path:
    return output_dir / (Path(source).stem + EXTENSIONS.get(format, "." + format))


def convert(source: str, target: str, format: str) -> calsfilter.Info:
    """Runs on a worker: one file in, one file out."""
    # One thread per file: the cluster already runs a file on every worker.
    calsfilter.load(source, threads=1).save(target, format=format, threads=1)
    return calsfilter.identify(target)


def main(arguments: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input_dir", type=Path)
    parser.add_argument("output_dir", type=Path)
    parser.add_argument("--to", dest="format", required=True, choices=calsfilter.FORMATS)
    parser.add_argument("--workers", type=int, default=4)
    options = parser.parse_args(arguments)

    from dask.distributed import Client, LocalCluster, as_completed

    sources = sorted(str(path) for path in options.input_dir.iterdir() if path.is_file())
    options.output_dir.mkdir(parents=True, exist_ok=True)
    failures = 0
    # Two files that would be written under one name: the later one is refused.
    targets = {}
    for source in list(sources):
        target = target_of(source, options.output_dir, options.format)
        if target in targets.values():
            print(f"{source}: would overwrite {target}, the output of another file",
                  file=sys.stderr)
            failures += 1
        else:
            targets[source] = target
    total = len(sources)
    sources = list(targets)
    with LocalCluster(n_workers=options.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        futures = client.map(convert, sources, [str(targets[source]) for source in sources],
                             format=options.format)
        names = {future.key: source for future, source in zip(futures, sources)}
        for future in as_completed(futures):
            source = names[future.key]
            if future.status == "error":
                failures += 1
                print(f"{source}: {future.exception()}", file=sys.stderr)
            else:
                info = future.result()
                print(f"{source}: {info.format} {info.width} x {info.height}, {info.x_dpi} dpi")
    print(f"{total - failures} of {total} files converted to {options.format}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
