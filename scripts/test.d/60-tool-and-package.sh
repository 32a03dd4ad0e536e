# The README's first command, and the installed package: the README's host program is built
# against an install in a temporary prefix, with pkg-config and with CMake's find_package, and
# loads each bundled sample; the installed calstool runs from there too.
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

# The program between the marker and the end of the next C++ block of the README.
awk '/<!-- host-example/ {marked = 1; next}
     marked && /^```cpp/ {inside = 1; next}
     inside && /^```/ {exit}
     inside {print}' README.md >"$work/host.cpp"
[ -s "$work/host.cpp" ] || { echo "README.md holds no host example"; exit 1; }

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
target_link_libraries(host PRIVATE calsfilter::calsfilter)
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
