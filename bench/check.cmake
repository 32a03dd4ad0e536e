# checkbench: a check of each format (the whole walk and every piece decoded) against loading the
# same bytes through the public API, with libtiff's decoding of the page's TIFF file as the anchor.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CHECKBENCH_LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)
add_executable(checkbench
  ${CMAKE_CURRENT_LIST_DIR}/check_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/tiff_oracle.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/whole_files.cpp
)
target_include_directories(checkbench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(checkbench PRIVATE calscheck calsfilter PkgConfig::CHECKBENCH_LIBTIFF
                                         benchmark::benchmark)
target_compile_definitions(checkbench PRIVATE CALS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
