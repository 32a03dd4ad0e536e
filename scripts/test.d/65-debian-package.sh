# The Debian package as a server administrator meets it: CPack builds calsfilter_*.deb from a
# tree configured for /usr, apt-get installs it with what its Depends name, and then calstool
# (with its manual page), a C program built through pkg-config and CMake against /usr alone,
# and gdalinfo on a Type 2 file, through the plugin in GDAL's own folder, all work; the package
# is removed at the end, whatever happened. Needs root, as CI has.
set -euo pipefail
cd "$CALS_TOP"
if [ "$(id -u)" -ne 0 ]; then
  echo "65-debian-package: not root: no package to install"
  exit 0
fi
build=build/deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCALS_BUILD_TESTS=OFF -DCALS_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
rm -f "$build"/calsfilter_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || { (cd "$build" && cpack -G DEB); exit 1; }
deb="$(ls "$PWD/$build"/calsfilter_*_amd64.deb)"
dpkg-deb -f "$deb" Depends | grep -q 'libqpdf29' || { echo "Depends lacks libqpdf29"; exit 1; }
if dpkg-query -W -f='${Status}' calsfilter 2>/dev/null | grep -q installed; then
  echo "a calsfilter package is installed already; not replacing it"; exit 1
fi

work="$(mktemp -d)"
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@" >/dev/null; }
trap 'apt purge calsfilter || true; rm -rf "$work"' EXIT
apt install --no-install-recommends "$deb"

[ "$(command -v calstool)" = /usr/bin/calstool ] || { echo "calstool is not /usr/bin/calstool"; exit 1; }
calstool --version
calstool convert examples/sample.ct2 "$work/sample.pdf"
qpdf --check "$work/sample.pdf" >/dev/null
man -w calstool | grep -q '^/usr/share/man/man1/calstool.1.gz$'
zcat /usr/share/man/man1/calstool.1.gz | groff -man -ww -z

# The C programs of the docs (docs/library.md), against the system's headers and libraries
# alone.
# shellcheck disable=SC2046  # pkg-config's flags are meant to be split
cc -std=c99 -Wall -Wextra -Werror examples/library.c -o "$work/library" \
  $(pkg-config --cflags --libs calsfilter)
"$work/library" examples/sample.ct1 "$work/sample.ct2"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror examples/check_files.c -o "$work/check-files" \
  $(pkg-config --cflags --libs calscheck)
"$work/check-files" examples/sample.ct1 examples/sample.ct2 examples/sample.g4 "$work/sample.ct2"
mkdir "$work/cmake"
cp examples/check_files.c "$work/cmake/"
cat >"$work/cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(check_files C)
find_package(calsfilter 1 REQUIRED)
add_executable(check_files check_files.c)
target_link_libraries(check_files PRIVATE calsfilter::calscheck calsfilter::calsfilter)
CMAKE
cmake -S "$work/cmake" -B "$work/cmake/build" >/dev/null
cmake --build "$work/cmake/build" >/dev/null
"$work/cmake/build/check_files" examples/sample.ct2 >/dev/null

# GDAL finds the plugin in its own folder, without GDAL_DRIVER_PATH.
env -u GDAL_DRIVER_PATH GDAL_PAM_ENABLED=NO gdalinfo examples/sample.ct2 >"$work/gdalinfo.txt"
grep -q '^Driver: CALSF/' "$work/gdalinfo.txt" || { cat "$work/gdalinfo.txt"; exit 1; }
grep -q '^Size is 1696, 1100$' "$work/gdalinfo.txt" || { cat "$work/gdalinfo.txt"; exit 1; }

apt purge calsfilter
[ ! -e /usr/bin/calstool ] && [ ! -e /usr/lib/x86_64-linux-gnu/gdalplugins/gdal_CALSF.so ] ||
  { echo "the package left files behind"; exit 1; }
trap 'rm -rf "$work"' EXIT
echo "65-debian-package: $(basename "$deb") installs, works and goes"
