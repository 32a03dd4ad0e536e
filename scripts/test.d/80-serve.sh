# calstool serve: the IIIF API held to the library's own load through the Python package (numpy
# and PIL cut, scale and turn the expected pixels), its status codes and HTTP behaviour; then a
# real browser (Debian's Chromium, driven by playwright-core from the lock file) opens the viewer.
set -euo pipefail
cd "$CALS_TOP"
python=/usr/bin/python3
export CALS_PYTHON="$python" PYTHONDONTWRITEBYTECODE=1
scripts/install-deps serve
scripts/build build/release -DCALS_BUILD_PYTHON=ON -DCALS_PYTHON="$python"
CALSTOOL="$PWD/build/release/tools/calstool" CALS_SERVE_BROWSER=required \
  scripts/python -m pytest -q -p no:cacheprovider serve/tests
