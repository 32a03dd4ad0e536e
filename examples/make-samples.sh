#!/usr/bin/env bash
# Makes the bundled samples from a corpus page: the table of contents of the bzip2 manual,
# 1696 x 1100 pixels at 300 dpi, written by calstool in each of the filter's three formats.
# ImageMagick only cuts the region out of the page.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
convert "$top/tests/data/bzip2-1.tif" -crop 1696x1100+280+190 +repage "$work/page.pbm"
for sample in sample.ct1 sample.ct2 sample.g4; do
  "$top/scripts/calstool" convert --dpi 300 "$work/page.pbm" "$top/examples/$sample"
done
# A vendor's folder: a good sheet, and one whose header spells a keyword in upper case, which
# the filter cannot read (check names it; repair --dpi mends it).
python3 - "$top/examples" <<'PYTHON'
import sys
examples = sys.argv[1]
data = bytearray(open(f"{examples}/sample.ct1", "rb").read())
at = data[:2048].find(b"rdensty: ")
data[at:at + 7] = b"RDENSTY"
open(f"{examples}/vendor/sheet-7.cal", "wb").write(data)
PYTHON
