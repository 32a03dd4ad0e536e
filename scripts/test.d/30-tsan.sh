# The concurrency tests under ThreadSanitizer: loads and saves of every format from several
# threads at once. Only the tests labelled "concurrency" are built and run.
set -euo pipefail
cd "$CALS_TOP"
build=build/tsan
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALS_SANITIZE=thread \
  -DCALS_BUILD_BENCH=OFF >/dev/null
targets="reliability_concurrency api_concurrency_test export_concurrency_test io_races_test"
if ! grep -q "NAME reliability_concurrency" tests/reliability/CMakeLists.txt; then
  echo "no concurrency tests yet"
  exit 0
fi
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  ctest --test-dir "$build" -L concurrency --output-on-failure --no-tests=error -j 2
