# toolinputbench: calstool's TIFF input in one strip and in many, against libtiff's readers.
if(TARGET calstool_parts)
  add_executable(toolinputbench ${CMAKE_CURRENT_LIST_DIR}/tool_input_bench.cpp)
  target_include_directories(toolinputbench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(toolinputbench PRIVATE calstool_parts PkgConfig::G4BENCH_LIBTIFF
                                               benchmark::benchmark)
endif()
