# exportbench: the exports against gdal_translate and ImageMagick in one run.
if(TARGET calsexport)
  add_executable(exportbench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/tiff_oracle.cpp)
  target_include_directories(exportbench PRIVATE ${PROJECT_SOURCE_DIR})
  find_package(PNG REQUIRED)
  target_link_libraries(exportbench PRIVATE calsexport calsfilter PkgConfig::G4BENCH_LIBTIFF
                                            PNG::PNG benchmark::benchmark)
  target_compile_definitions(exportbench PRIVATE
    CALS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
endif()
