"""python -m calsfilter.batch: calstool convert's batch over a Dask cluster."""

from typing import Union

def main(arguments: Union[list[str], None] = None) -> int:
    """Runs the command line given (by default sys.argv[1:]); the exit status."""
