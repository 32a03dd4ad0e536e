"""The type stubs: they describe what the package holds (mypy's stubtest compares them with the
imported package), and a type checker refuses a format name that no save writes."""

from __future__ import annotations

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import calsfilter

pytest.importorskip("mypy")

HERE = Path(__file__).resolve().parent
PACKAGE = Path(calsfilter.__file__).resolve().parent


def _mypy(*arguments: str, cwd: Path) -> subprocess.CompletedProcess:
    # mypy finds the package (and its stubs) where the tests import it from.
    where = str(PACKAGE.parent)
    env = dict(os.environ, MYPYPATH=where, PYTHONPATH=where)
    return subprocess.run([sys.executable, "-m", *arguments], cwd=cwd, capture_output=True,
                          text=True, env=env)


def test_the_stubs_match_the_package(tmp_path):
    done = _mypy("mypy.stubtest", "calsfilter", "--mypy-config-file", str(HERE / "stubtest.ini"),
                 "--allowlist", str(HERE / "stubtest-allowlist.txt"), cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr


USES = """
    import calsfilter
    image = calsfilter.load("drawing.ct2")
    kind: calsfilter.LoadFormatName = image.format
    calsfilter.save("a.tif", image, format="tiff")
    calsfilter.export("a.pdf", ["a.ct1", image], format="pdf", pdfa=True)
    code: int = calsfilter.SAVE_FORMATS["png"]
    image.save(format=calsfilter.FORMATS[0])
"""


@pytest.mark.parametrize("line, refused", [
    ("", None),
    ('calsfilter.save("a.jpg", image, format="jpeg")', 'Argument "format" to "save"'),
    ('image.save("a.jpg", format="jpeg")', 'Argument "format" to "save" of "Image"'),
    ('calsfilter.export("a.jpg", image, format="jpeg")', 'Argument "format" to "export"'),
    ('calsfilter.SAVE_FORMATS["gif"]', "Invalid index type"),
    ('calsfilter.identify("a.ct1").format = "pdf"', "Property \"format\" defined in \"Info\" is read-only"),
])
def test_a_type_checker_holds_callers_to_the_format_names(tmp_path, line, refused):
    (tmp_path / "use.py").write_text(textwrap.dedent(USES) + line + "\n")
    done = _mypy("mypy", "--strict", "--no-incremental", "use.py", cwd=tmp_path)
    if refused is None:
        assert done.returncode == 0, done.stdout
    else:
        assert done.returncode == 1 and refused in done.stdout, done.stdout
