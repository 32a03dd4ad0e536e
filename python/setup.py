"""Builds calsfilter._native with CMake, from the repository that holds this folder.

The module carries the project's library and exports inside itself, built by the same CMake
tree with the same flags as everything else, and exports nothing but its entry point: it
brings no libcalsfilter.so.1 to clash with an installed one. CALSFILTER_CMAKE_BUILD_DIR names
a build tree of the package's own to keep between builds (the test stage keeps
build/python-pip so); otherwise a fresh tree is made under setuptools' temporary folder.
"""

import importlib.util
import os
import subprocess
import sys
from pathlib import Path

# The build and the package use Debian's packages (python3-setuptools, python3-wheel,
# python3-numpy, pybind11-dev), which Debian's interpreter sees and another python3 first on
# PATH (pyenv's, say) does not: say so, rather than fail later with "invalid command
# 'bdist_wheel'".
_MISSING = [name for name in ("setuptools", "wheel", "numpy") if importlib.util.find_spec(name) is None]
if _MISSING:
    sys.exit(f"calsfilter: {sys.executable} has no {', '.join(_MISSING)}: make the environment "
             "with Debian's Python, which has them (scripts/install-deps python):\n"
             "    /usr/bin/python3 -m venv --system-site-packages env\n"
             "    env/bin/pip install --no-build-isolation ./python")

from setuptools import Extension, setup  # noqa: E402
from setuptools.command.build_ext import build_ext  # noqa: E402

HERE = Path(__file__).resolve().parent
TOP = HERE.parent


class CMakeExtension(Extension):
    def __init__(self, name: str):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        if not (TOP / "CMakeLists.txt").is_file() or not (TOP / "include" / "calsfilter").is_dir():
            raise RuntimeError(f"{TOP} is not the calsfilter source tree: build from a clone")
        tree = Path(os.environ.get("CALSFILTER_CMAKE_BUILD_DIR") or Path(self.build_temp) / "cmake")
        package = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
        # Only the library and the module: no tests, benchmarks or calstool (and none of the
        # image libraries that calstool alone needs).
        self._run(["cmake", "-S", str(TOP), "-B", str(tree), "-DCMAKE_BUILD_TYPE=Release",
                   "-DCALS_BUILD_PYTHON=ON", f"-DCALS_PYTHON={sys.executable}",
                   "-DCALS_BUILD_TESTS=OFF", "-DCALS_BUILD_BENCH=OFF", "-DCALS_BUILD_TOOLS=OFF"])
        self._run(["cmake", "--build", str(tree), "--target", "calsfilter_python", "-j", jobs])
        self._run(["cmake", "--install", str(tree), "--component", "python",
                   "--prefix", str(package)])

    def _run(self, command: list) -> None:
        print(" ".join(command), flush=True)
        subprocess.run(command, check=True)


setup(ext_modules=[CMakeExtension("calsfilter._native")], cmdclass={"build_ext": CMakeBuild})
