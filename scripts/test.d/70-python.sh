# The Python package: its tests over the release build, the README's command, `pip install
# ./python` into a virtual environment (with the batch module's tests run from there), and the
# tests again over the AddressSanitizer and UndefinedBehaviorSanitizer build of the module and
# the library. The interpreter is Debian's, which has numpy, pytest, Dask and fsspec.
set -euo pipefail
cd "$CALS_TOP"
python=/usr/bin/python3
export CALS_PYTHON="$python" PYTHONDONTWRITEBYTECODE=1

scripts/build build/release -DCALS_BUILD_PYTHON=ON -DCALS_PYTHON="$python"
CALSTOOL="$PWD/build/release/tools/calstool" \
  scripts/python -m pytest -q -p no:cacheprovider python/tests

said="$(scripts/python -c "import calsfilter; print(calsfilter.identify('examples/sample.ct2'))")"
echo "$said"
[[ "$said" == "Info(format='cals2', format_name='CCITT G4,Tiled', width=1696, height=1100,"* ]] ||
  { echo "the README's command printed something else"; exit 1; }

# pip builds in a tree of its own, kept between runs, and installs into a fresh environment.
venv="$PWD/build/python-venv"
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
CALSFILTER_CMAKE_BUILD_DIR="$PWD/build/python-pip" \
  "$venv/bin/pip" install --quiet --no-build-isolation --no-index ./python
rm -rf python/build python/*.egg-info
(
  cd "$(mktemp -d)"
  trap 'rm -rf "$PWD"' EXIT
  env -u PYTHONPATH "$venv/bin/python" - "$CALS_TOP" <<'PYTHON'
import sys
from pathlib import Path
import calsfilter
top = Path(sys.argv[1])
where = Path(calsfilter.__file__).resolve()
assert "site-packages" in where.parts, f"imported from {where}, not from the environment"
print(calsfilter.identify(top / "examples" / "sample.ct2"))
PYTHON
  env -u PYTHONPATH "$venv/bin/python" -m pytest -q -p no:cacheprovider \
    "$CALS_TOP/python/tests/test_batch.py"
)

# The tests again with the module and the library built with ASan and UBSan. Python itself is
# not built so: libasan goes first (and libstdc++, which python3 does not load, so that ASan
# finds what it intercepts), and of the leaks reported at exit only those that our code
# allocated fail the stage; the interpreter's own are left at exit on purpose.
asan=build/asan
cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALS_SANITIZE=address,undefined \
  -DCALS_BUILD_BENCH=OFF -DCALS_BUILD_PYTHON=ON -DCALS_PYTHON="$python" >/dev/null
cmake --build "$asan" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target calsfilter_python calstool
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)" \
  ASAN_OPTIONS="detect_leaks=1:log_path=$logs/asan" LSAN_OPTIONS=exitcode=0 \
  CALSTOOL="$PWD/$asan/tools/calstool" CALS_PYTHON_BUILD="$PWD/$asan" \
  scripts/python -m pytest -q -p no:cacheprovider python/tests ||
  { cat "$logs"/asan* 2>/dev/null; exit 1; }
# A frame in our sources, or in the module or the library where it is not symbolized.
if grep -lE -e "$CALS_TOP/" -e "libcalsfilter|_native\.cpython" "$logs"/asan* 2>/dev/null; then
  cat "$logs"/asan*
  echo "ASan reports a fault or a leak in the module or the library"
  exit 1
fi
echo "70-python: the tests pass over the release and the ASan/UBSan builds"
