# The native build and its whole test suite.
set -euo pipefail
cd "$CALS_TOP"
scripts/build build/release
ctest --test-dir build/release --output-on-failure -j "$(nproc)"
# Each benchmark once, as a check that it runs and that its coders agree; no time is judged.
for bench in g4bench tilebench apibench checkbench; do
  output="$(build/release/bench/$bench --benchmark_min_time=0 2>&1)"
  if grep -q "ERROR OCCURRED" <<<"$output"; then
    echo "$output"
    exit 1
  fi
done
