# tilebench: the codec service's tiled load and save of drawing-e.tif on 1, 2, 4 and 8 threads,
# with the speed-ups over 1 thread printed at the end.
find_package(TIFF REQUIRED)
add_executable(tilebench ${CMAKE_CURRENT_SOURCE_DIR}/tile_bench.cpp)
target_include_directories(tilebench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(tilebench PRIVATE
  CALS_BENCH_PAGE="${PROJECT_SOURCE_DIR}/tests/data/drawing-e.tif")
target_link_libraries(tilebench PRIVATE calshost TIFF::TIFF benchmark::benchmark)
