# The fuzz targets, built with clang, AddressSanitizer and UndefinedBehaviorSanitizer, each run
# for a bounded time (CALS_FUZZ_SECONDS, 60 by default), several at once. A crash, a leak, a
# timeout or a memory blow-up in any of them fails the stage; the input that did it is left in
# build/fuzz/artifacts.
set -euo pipefail
cd "$CALS_TOP"
seconds="${CALS_FUZZ_SECONDS:-60}"
build=build/fuzz
work="$build/run"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALS_BUILD_FUZZ=ON -DCALS_SANITIZE=address,undefined \
  -DCALS_BUILD_TESTS=OFF -DCALS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target cals_fuzzers
rm -rf "$work"
mkdir -p "$work/artifacts" "$work/logs"
if [ -x "$build/fuzz/fuzz_make_seeds" ]; then
  "$build/fuzz/fuzz_make_seeds" tests/data "$work/seeds" >"$work/logs/seeds.txt"
fi

targets=$(cd "$build/fuzz" && ls fuzz_* | sed -n 's/^fuzz_\(.*\)$/\1/p' | grep -v make_seeds)
run_target() {
  local name=$1
  local corpus="$work/corpus/$name"
  mkdir -p "$corpus"
  local inputs=("$corpus")
  for extra in "$work/seeds/$name" "fuzz/seeds/$name" "tests/data/fuzz-regressions/$name"; do
    [ -d "$extra" ] && inputs+=("$extra")
  done
  ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}" \
  LSAN_OPTIONS="suppressions=$CALS_TOP/fuzz/lsan-suppressions.txt ${LSAN_OPTIONS:-}" \
  UBSAN_OPTIONS="print_stacktrace=1 ${UBSAN_OPTIONS:-}" \
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$name-" "${inputs[@]}" >"$work/logs/$name.txt" 2>&1
}

parallel=$(( $(nproc) / 2 ))
[ "$parallel" -ge 1 ] || parallel=1
declare -A pids
failed=0
for name in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  run_target "$name" &
  pids[$name]=$!
done
for name in $targets; do
  if wait "${pids[$name]}"; then status=passed; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$name.txt" | tail -1)
  echo "fuzz_$name: $status, ${runs:-?} executions in ${seconds} s"
  if [ "$status" = FAILED ]; then
    tail -n 60 "$work/logs/$name.txt"
    ls "$work/artifacts" | sed "s|^|  kept: $work/artifacts/|"
  fi
done
exit "$failed"
