# The codec benchmarks, on the corpus pages: g4bench, Group 4 decoding and encoding against
# libtiff in one run; paintbench, row painting from changing elements alone.
find_package(PkgConfig REQUIRED)
pkg_check_modules(G4BENCH_LIBTIFF REQUIRED IMPORTED_TARGET libtiff-4)

function(add_codec_benchmark name source)
  add_executable(${name}
    ${CMAKE_CURRENT_LIST_DIR}/${source}
    ${PROJECT_SOURCE_DIR}/tests/support/tiff_oracle.cpp
  )
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE g4codec PkgConfig::G4BENCH_LIBTIFF benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    CALS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

add_codec_benchmark(g4bench g4bench.cpp)
add_codec_benchmark(paintbench paint_bench.cpp)
