"""Builds calsfilter._native with CMake, from the repository that holds this folder.

The module links the project's own libcalsfilter and libcalshost, built by the same CMake
tree with the same flags as everything else; both are installed beside the module, which
finds them through its run-time path ($ORIGIN). CALSFILTER_CMAKE_BUILD_DIR names a build tree
of the package's own to keep between builds (the test stage keeps build/python-pip so);
otherwise a fresh tree is made under setuptools' temporary folder.
"""

import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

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
