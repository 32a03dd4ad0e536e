# The installed tree as a C or C++ project sees it: each public header compiles alone, as C99
# and as C++11 (calsfilter.hpp as C++11 and C++17), without a warning under the strictest usual
# flags; the pkg-config files name the include folder with -isystem; and a program that checks
# files (examples/check_files.c) links through pkg-config calscheck and through
# find_package(calsfilter) with calsfilter::calscheck, and runs.
set -euo pipefail
cd "$CALS_TOP"
scripts/build build/release
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install build/release --prefix "$work/prefix" >/dev/null
pkgconfig="$(dirname "$(find "$work/prefix" -name calsfilter.pc)")"
libdir="$(cd "$pkgconfig/.." && pwd)"
include="$work/prefix/include/calsfilter"
strict=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)

# Plain -I here: -isystem would hide the very warnings this looks for.
compilers=(gcc)
command -v clang >/dev/null && compilers+=(clang)
headers=0
for header in "$include"/calsfilter/*.h "$include"/calsfilter/*.hpp; do
  name="calsfilter/$(basename "$header")"
  for compiler in "${compilers[@]}"; do
    cxx="${compiler/gcc/g++}"; cxx="${cxx/clang/clang++}"
    languages=("c++ -std=c++11" "c++ -std=c++17")
    [[ "$header" == *.h ]] && languages+=("c -std=c99")
    for language in "${languages[@]}"; do
      read -r lang std <<<"$language"
      driver="$compiler"; [ "$lang" = c++ ] && driver="$cxx"
      echo "#include \"$name\"" | "$driver" -x "$lang" "$std" "${strict[@]}" -I"$include" \
        -fsyntax-only - || { echo "$name does not compile alone as $lang $std ($driver)"; exit 1; }
    done
  done
  headers=$((headers + 1))
done

for module in calsfilter calsexport calscheck; do
  read -r flag folder <<<"$(PKG_CONFIG_PATH="$pkgconfig" pkg-config --cflags "$module")"
  [ "$flag" = -isystem ] && [ "$(cd "$folder" && pwd -P)" = "$(cd "$include" && pwd -P)" ] ||
    { echo "$module.pc: Cflags $flag $folder"; exit 1; }
done

# shellcheck disable=SC2046  # pkg-config's flags are meant to be split
cc -std=c99 "${strict[@]}" examples/check_files.c -o "$work/check-pkg-config" \
  $(PKG_CONFIG_PATH="$pkgconfig" pkg-config --cflags --libs calscheck) -Wl,-rpath,"$libdir"
mkdir "$work/cmake-check"
cp examples/check_files.c "$work/cmake-check/"
cat >"$work/cmake-check/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(check_files C)
set(CMAKE_C_STANDARD 99)
find_package(calsfilter 1 REQUIRED)
add_executable(check_files check_files.c)
target_compile_options(check_files PRIVATE -Wall -Wextra -Wconversion -Werror)
target_link_libraries(check_files PRIVATE calsfilter::calscheck calsfilter::calsfilter)
CMAKE
cmake -S "$work/cmake-check" -B "$work/cmake-check/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-check/build" >/dev/null

head -c 300 examples/sample.ct1 >"$work/cut.ct1"
for program in "$work/check-pkg-config" "$work/cmake-check/build/check_files"; do
  said="$("$program" examples/sample.ct1 examples/sample.ct2 examples/sample.g4)"
  [ "$(grep -c ': ok$' <<<"$said")" = 3 ] || { echo "$said"; echo "$program: not three ok"; exit 1; }
  if said="$("$program" "$work/cut.ct1")"; then echo "$said"; echo "$program: a cut file passed"; exit 1; fi
  [[ "$said" == *": error: "* ]] || { echo "$said"; echo "$program: no reason for the cut file"; exit 1; }
done
echo "62-c-packaging: $headers headers compile alone; the check program links both ways"
