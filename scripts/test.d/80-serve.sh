# calstool serve: the IIIF API held to the library's own load through the Python package (numpy
# and PIL cut, scale and turn the expected pixels), its status codes and HTTP behaviour, and a
# real browser (Debian's Chromium, driven by playwright-core from the lock file) on the viewer.
# Then the API and HTTP tests again with the server built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and with ThreadSanitizer (the oracle stays the release module).
set -euo pipefail
cd "$CALS_TOP"
python=/usr/bin/python3
export CALS_PYTHON="$python" PYTHONDONTWRITEBYTECODE=1
scripts/install-deps serve
scripts/build build/release -DCALS_BUILD_PYTHON=ON -DCALS_PYTHON="$python"
CALSTOOL="$PWD/build/release/tools/calstool" CALS_SERVE_BROWSER=required \
  scripts/python -m pytest -q -p no:cacheprovider serve/tests

export CALSTOOL_SERVE_VIEWER="$PWD/build/release/serve/viewer/node_modules/openseadragon/build/openseadragon"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALS_SANITIZE=address,undefined \
  -DCALS_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$(nproc)" --target calstool calsserve
CALSTOOL="$PWD/build/asan/tools/calstool" ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  scripts/python -m pytest -q -p no:cacheprovider serve/tests/test_image_api.py serve/tests/test_http.py

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALS_SANITIZE=thread \
  -DCALS_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$(nproc)" --target calstool calsserve
CALSTOOL="$PWD/build/tsan/tools/calstool" TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
  scripts/python -m pytest -q -p no:cacheprovider serve/tests/test_http.py
echo "80-serve: the API, HTTP and browser tests pass, and under ASan/UBSan and TSan"
