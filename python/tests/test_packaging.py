"""How the package is built and installed. The extension module carries the library inside
itself: it needs no libcalsfilter (nor libcalsexport) and exports nothing but its entry point,
so an installed libcalsfilter.so.1 in the same process (a GDAL plugin's, say) and the module's
copy never bind to each other. An interpreter without the build's packages is told which one
to use."""

from __future__ import annotations

import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import calsfilter._native as native

MODULE = Path(native.__file__)
SETUP = Path(__file__).resolve().parents[1] / "setup.py"


def _readelf(option: str) -> str:
    if shutil.which("readelf") is None:
        pytest.skip("no readelf")
    return subprocess.run(["readelf", option, "--wide", str(MODULE)], check=True,
                          capture_output=True, text=True).stdout


def test_the_module_needs_no_library_of_ours():
    needed = [line.split("[", 1)[1].rstrip("]") for line in _readelf("--dynamic").splitlines()
              if "(NEEDED)" in line]
    assert needed and not [name for name in needed if name.startswith("libcals")], needed


def test_the_module_exports_its_entry_point_alone():
    exported = set()
    for line in _readelf("--dyn-syms").splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) == 8 and fields[4] in ("GLOBAL", "WEAK") and fields[6] != "UND":
            exported.add(fields[7].split("@", 1)[0])
    assert exported == {"PyInit__native"}


def test_an_interpreter_without_the_build_packages_is_told_which_to_use():
    # -S: no site folders, so neither setuptools, wheel nor numpy, as with pyenv's python3.
    done = subprocess.run([sys.executable, "-S", str(SETUP), "--version"], cwd=SETUP.parent,
                          capture_output=True, text=True)
    assert done.returncode == 1
    assert "has no setuptools, wheel, numpy" in done.stderr
    assert "/usr/bin/python3 -m venv --system-site-packages env" in done.stderr
