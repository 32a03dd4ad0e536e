#!/usr/bin/env bash
# Start-up and single-page conversions, whole processes, timed by hyperfine in one run:
# calstool as installed (the build installed into a temporary prefix, so that it finds its
# libraries as an installed one does), --version against /bin/true, and one text page
# (tests/data/mime-02.tif, 400 dpi, as CALS Type 1) converted to Group 4 TIFF and to PDF by
# calstool and by gdal_translate (GDAL's own CALS driver). Prints each median and the ratios.
#   bench/startup.sh [BUILD]      (BUILD: default build/release; calstool is built there)
#   RUNS=N sets the runs of each command (default 200); BENCH_DIR the folder the outputs are
#   written in (default /tmp): calstool syncs each output before renaming it into place, which
#   on a disk costs more than the conversion, and gdal_translate does not.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build/release}"
runs="${RUNS:-200}"
for program in hyperfine gdal_translate; do
  command -v "$program" >/dev/null ||
    { echo "startup.sh needs $program (scripts/install-deps bench gdal)" >&2; exit 2; }
done
[ -x "$build/tools/calstool" ] || { echo "no $build/tools/calstool: build it first" >&2; exit 2; }
work="$(mktemp -d "${BENCH_DIR:-/tmp}/startup.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
tool="$work/prefix/bin/calstool"
"$tool" convert "$top/tests/data/mime-02.tif" "$work/page.cal" >/dev/null
export GDAL_PAM_ENABLED=NO GDAL_SKIP=CALSF

hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/times.json" \
  -n true /bin/true \
  -n calstool-version "$tool --version" \
  -n calstool-tiff "$tool convert $work/page.cal $work/calstool.tif" \
  -n gdal-tiff "gdal_translate -q -of GTiff -co COMPRESS=CCITTFAX4 -co NBITS=1 $work/page.cal $work/gdal.tif" \
  -n calstool-pdf "$tool convert $work/page.cal $work/calstool.pdf" \
  -n gdal-pdf "gdal_translate -q -of PDF $work/page.cal $work/gdal.pdf" >/dev/null

python3 - "$work/times.json" <<'PYTHON'
import json, sys
median = {r["command"]: r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"]}
for name, ms in median.items():
    print(f"{name:18} {ms:8.2f} ms (median)")
print(f"calstool --version - /bin/true: {median['calstool-version'] - median['true']:.2f} ms")
for target in ("tiff", "pdf"):
    ratio = median[f"gdal-{target}"] / median[f"calstool-{target}"]
    print(f"to {target.upper()}: gdal_translate / calstool = {ratio:.1f}x")
PYTHON
