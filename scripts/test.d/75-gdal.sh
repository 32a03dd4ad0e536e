# The GDAL plugin as installed: GDAL finds gdal_CALSF.so in an installed prefix, the plugin
# finds the library beside it, and gdalinfo and gdal_translate open the three samples through
# it; then gdalbench once as a smoke check, without judging times. The plugin's own tests run
# with the native and sanitizer suites. Skipped where GDAL's development files are missing.
set -euo pipefail
cd "$CALS_TOP"
scripts/build build/release
if [ ! -e build/release/gdalplugins/gdal_CALSF.so ]; then
  echo "GDAL not found: no GDAL plugin to check"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install build/release --prefix "$work/prefix" >/dev/null
plugin="$(find "$work/prefix" -name gdal_CALSF.so)"
[ -n "$plugin" ] || { echo "the install holds no gdal_CALSF.so"; exit 1; }
exported="$(nm -D --defined-only "$plugin" | awk '{print $3}' | grep -v '^_' || true)"
[ "$exported" = GDALRegister_CALSF ] || { echo "gdal_CALSF.so exports: $exported"; exit 1; }
export GDAL_DRIVER_PATH="$(dirname "$plugin")" GDAL_PAM_ENABLED=NO
for sample in examples/sample.ct1 examples/sample.ct2 examples/sample.g4; do
  gdalinfo "$sample" | grep -q '^Driver: CALSF/' || { echo "$sample: not opened by CALSF"; exit 1; }
  gdal_translate -q -of CALSF "$sample" "$work/copy.ct2"
  cmp <(gdalinfo -checksum "$sample" | grep Checksum) \
      <(gdalinfo -checksum "$work/copy.ct2" | grep Checksum)
done
output="$(build/release/bench/gdalbench --benchmark_min_time=0 2>&1)" || { echo "$output"; exit 1; }
if grep -q "ERROR OCCURRED" <<<"$output"; then
  echo "$output"
  exit 1
fi
