# The native build and its whole test suite.
set -euo pipefail
cd "$CALS_TOP"
scripts/build build/release
ctest --test-dir build/release --output-on-failure -j "$(nproc)"
