# gdalbench: the CALSF driver reading one 512 x 512 window of a 40000 x 30000 Type 2 sheet
# against a full load (time and memory peak), and gdal_translate of a Type 1 page through it
# against GDAL's own CALS driver.
if(NOT TARGET cals_gdal_driver)
  return()
endif()
add_executable(gdalbench ${CMAKE_CURRENT_SOURCE_DIR}/gdal_bench.cpp)
target_include_directories(gdalbench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(gdalbench PRIVATE
  CALS_BENCH_PAGE="${PROJECT_SOURCE_DIR}/tests/data/drawing-e.tif")
target_link_libraries(gdalbench PRIVATE cals_gdal_driver benchmark::benchmark)
