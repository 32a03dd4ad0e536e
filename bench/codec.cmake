# g4bench: Group 4 decoding and encoding per corpus page, ours against libtiff in one run.
find_package(PkgConfig REQUIRED)
pkg_check_modules(G4BENCH_LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)

add_executable(g4bench
  ${CMAKE_CURRENT_LIST_DIR}/g4bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/codec/tiff_oracle.cpp
)
target_include_directories(g4bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(g4bench PRIVATE g4codec PkgConfig::G4BENCH_LIBTIFF benchmark::benchmark)
target_compile_definitions(g4bench PRIVATE
  CALS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
