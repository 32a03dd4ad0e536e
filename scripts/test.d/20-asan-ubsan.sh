# The whole test suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$CALS_TOP"
scripts/build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALS_SANITIZE=address,undefined \
  -DCALS_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/asan --output-on-failure -j "$(nproc)"
