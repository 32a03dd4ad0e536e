# apibench: loading each format through the public API (from a path and from memory) against
# fltLoad on the same file, with libtiff's decoding of the page's TIFF file as the anchor.
find_package(PkgConfig REQUIRED)
pkg_check_modules(APIBENCH_LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
add_executable(apibench
  ${CMAKE_CURRENT_LIST_DIR}/api_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/tiff_oracle.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/whole_files.cpp
)
target_include_directories(apibench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(apibench PRIVATE calsfilter calshost PkgConfig::APIBENCH_LIBTIFF
                                       benchmark::benchmark)
target_compile_definitions(apibench PRIVATE CALS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
