# The README's first command, and the installed package: the host program of the docs is built
# against an install in a temporary prefix, with pkg-config and with CMake's find_package, and
# loads each bundled sample; the installed calstool runs from there too. The library's
# examples (examples/) are built the same way (the C one as C99), and a C99 check of the public API, under
# AddressSanitizer, loads every corpus page in every format.
set -euo pipefail
cd "$CALS_TOP"
scripts/build build/release
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

scripts/calstool convert examples/sample.ct1 "$work/out.png"
[ "$(head -c 4 "$work/out.png" | tail -c 3)" = PNG ] || { echo "no PNG from the README's command"; exit 1; }

cmake --install build/release --prefix "$work/prefix" >/dev/null
pcfile="$(find "$work/prefix" -name calsfilter.pc)"
libdir="$(cd "$(dirname "$pcfile")/.." && pwd)"

# The host program of the documentation (win32/README.md), examples/host.cpp.
cp examples/host.cpp "$work/host.cpp"

# shellcheck disable=SC2046  # pkg-config's flags are meant to be split
c++ -std=c++17 -Wall -Wextra -Werror "$work/host.cpp" -o "$work/host-pkg-config" \
  $(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --cflags --libs calsfilter) \
  -Wl,-rpath,"$libdir"

mkdir "$work/cmake-host"
cp "$work/host.cpp" "$work/cmake-host/"
cat >"$work/cmake-host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(host_example CXX)
find_package(calsfilter 1 REQUIRED)
add_executable(host host.cpp)
target_link_libraries(host PRIVATE calsfilter::calsfilter calsfilter::calshost)
CMAKE
cmake -S "$work/cmake-host" -B "$work/cmake-host/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-host/build" >/dev/null

# Every sample loads to the same page through both builds of the host program.
expected=""
for sample in examples/sample.ct1 examples/sample.ct2 examples/sample.g4; do
  for host in "$work/host-pkg-config" "$work/cmake-host/build/host"; do
    said="$("$host" "$sample")"
    echo "$said"
    case "$said" in
      *"1696 x 1100 pixels, 300 dpi, viewPerspective 0,"*) ;;
      *) echo "unexpected description of $sample"; exit 1 ;;
    esac
    black="${said##*, }"
    [ -z "$expected" ] && expected="$black"
    [ "$black" = "$expected" ] || { echo "$sample: $black, not $expected"; exit 1; }
  done
done
if "$work/host-pkg-config" "$work/missing.cal" 2>/dev/null; then
  echo "the host program loaded a missing file"; exit 1
fi

"$work/prefix/bin/calstool" info examples/sample.g4 >/dev/null
# The installed calstool loads libqpdf and libjbig2dec only when it reads or writes a PDF, from
# the plugin installed beside the exports.
loaded() {
  local library=$1; shift
  LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -c "calling init: .*$library" || true
}
for library in libqpdf libjbig2dec; do
  [ "$(loaded $library "$work/prefix/bin/calstool" --version)" = 0 ] ||
    { echo "--version loads $library"; exit 1; }
  [ "$(loaded $library "$work/prefix/bin/calstool" convert examples/sample.ct2 "$work/sample.pdf")" = 1 ] ||
    { echo "a conversion to PDF does not load $library once"; exit 1; }
done
qpdf --check "$work/sample.pdf" >/dev/null

# The library's examples (docs/library.md): C through pkg-config as C99, C++ through
# find_package.
pkgflags() {
  PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --cflags --libs calsfilter
}
cp examples/library.c "$work/library.c"
cp examples/library.cpp "$work/library.cpp"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$work/library.c" -o "$work/library-c" $(pkgflags) \
  -Wl,-rpath,"$libdir"
mkdir "$work/cmake-library"
cp "$work/library.cpp" "$work/cmake-library/"
cat >"$work/cmake-library/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(library_example CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(calsfilter 1 REQUIRED)
add_executable(library library.cpp)
target_link_libraries(library PRIVATE calsfilter::calsfilter)
CMAKE
cmake -S "$work/cmake-library" -B "$work/cmake-library/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-library/build" >/dev/null
"$work/library-c" examples/sample.ct1 "$work/sample-again.ct2"

# The export example, through pkg-config calsexport: the samples into one PDF.
cp examples/export.c "$work/export.c"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$work/export.c" -o "$work/export-c" \
  $(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --cflags --libs calsexport) \
  -Wl,-rpath,"$libdir"
said="$("$work/export-c" examples/sample.ct1 examples/sample.ct2 examples/sample.g4 "$work/samples.pdf")"
[ "$said" = "3 pages, 1 copied" ] || { echo "export example: $said"; exit 1; }
qpdf --check "$work/samples.pdf" >/dev/null
"$work/cmake-library/build/library" "$work/sample-again.ct2" "$work/sample-again.ct1"

# The C99 check of the public API, under AddressSanitizer, on every corpus page in every format.
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -fsanitize=address,undefined -fno-sanitize-recover=all \
  tests/package/library_check.c -o "$work/library-check" $(pkgflags) -Wl,-rpath,"$libdir"
mkdir "$work/pages"
for page in tests/data/*.tif; do
  name="$(basename "$page" .tif)"
  for ext in ct1 ct2 g4; do
    "$work/prefix/bin/calstool" convert "$page" "$work/pages/$name.$ext" >/dev/null
  done
done
ASAN_OPTIONS=detect_leaks=1 "$work/library-check" "$work/scratch" "$work"/pages/* \
  examples/sample.ct1 examples/sample.ct2 examples/sample.g4 "$work/sample-again.ct2" \
  "$work/sample-again.ct1"

# Each installed library exports its public names and nothing else.
exports_only() {  # exports_only LIBRARY PATTERN
  local extra
  extra="$(nm -D --defined-only "$libdir/$1" | awk '{print $3}' | grep -Ev "$2" || true)"
  [ -z "$extra" ] || { echo "$1 exports more than its public names:"; echo "$extra"; exit 1; }
}
exports_only libcalsfilter.so '^(cals_[a-z0-9_]+|fltInfo|fltLoad|fltSave|DllMain)$'
exports_only libcalsexport.so '^cals_export_[a-z_]+$'
exports_only libcalscheck.so \
  '^(cals_(check|repair|salvage)_[a-z]+|cals_report_free|cals_salvaged_image_free)$'
exports_only libcalshost.so \
  '^(file(Open|Close|Read|Write|Seek)|g4(Load|LoadTiles|Save|SaveTiles)|bitmap(Stride|Allocate|Release)|describeResult)$'
