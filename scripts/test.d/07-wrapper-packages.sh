# Each wrapper installs every package its first run needs: scripts/calstool, scripts/python and
# scripts/gdal each run once as on a new checkout, traced, and every file that they read comes
# from a new machine's packages or from the lists that the wrapper installs (and their
# dependencies). The packages are all present here, so only the trace can tell a missing list.
set -euo pipefail
cd "$CALS_TOP"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

scripts/wrapper-packages --optional gdal --optional python --keep-trace "$work/calstool.trace" \
  scripts/calstool --version
scripts/wrapper-packages --optional gdal \
  scripts/python -c "import calsfilter; calsfilter.identify('examples/sample.ct2')"
scripts/wrapper-packages --optional python scripts/gdal gdalinfo examples/sample.ct2

# The check itself: the same calstool run judged against the lists that calstool once
# installed, before the exports were linked, must name the PDF library.
if scripts/wrapper-packages --optional gdal --optional python --judge "$work/calstool.trace" \
  --lists "base platform tool" >"$work/old.txt"; then
  cat "$work/old.txt"; echo "the check passed calstool without the exports' list"; exit 1
fi
grep -q '^  libqpdf-dev: .*in list export$' "$work/old.txt" ||
  { cat "$work/old.txt"; echo "the check did not name libqpdf-dev"; exit 1; }
