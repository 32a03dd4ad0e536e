# paintbench: painting rows from their changing elements alone, per corpus page.
add_executable(paintbench
  ${CMAKE_CURRENT_LIST_DIR}/paint_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/codec/tiff_oracle.cpp
)
target_include_directories(paintbench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(paintbench PRIVATE g4codec PkgConfig::G4BENCH_LIBTIFF benchmark::benchmark)
target_compile_definitions(paintbench PRIVATE
  CALS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
