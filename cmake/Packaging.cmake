# Installation: the library (public API and filter entry points) and our host platform, the
# public headers, calstool, a pkg-config file and a CMake package whose targets install(EXPORT)
# describes. The installed tree is relocatable.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CALS_INSTALL_HEADERS_DIR ${CMAKE_INSTALL_INCLUDEDIR}/calsfilter)
set(CALS_INSTALL_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/calsfilter)

# The libraries find each other, and calstool finds them, beside or below themselves.
file(RELATIVE_PATH CALS_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(calsfilter calshost PROPERTIES INSTALL_RPATH "$ORIGIN")
foreach(library calsfilter calshost calsexport calscheck)
  if(TARGET ${library})
    target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CALS_INSTALL_HEADERS_DIR}>)
  endif()
endforeach()

install(TARGETS calsfilter calshost EXPORT calsfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
# The exports (TIFF, PDF, PNG): libcalsexport.so and "calsfilter/calsfilter_export.h".
set_target_properties(calsexport PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS calsexport EXPORT calsfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
# Its PDF reader and writer, which it loads from beside itself on first use.
install(TARGETS calsexport_pdf LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/calsfilter
  COMPONENT runtime)
install(FILES include/calsfilter/calsfilter_export.h
  DESTINATION ${CALS_INSTALL_HEADERS_DIR}/calsfilter COMPONENT development)
if(CALS_BUILD_TOOLS)
  set_target_properties(calstool PROPERTIES INSTALL_RPATH "$ORIGIN/${CALS_BIN_TO_LIB}")
  install(TARGETS calstool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()

# The public API: "calsfilter/calsfilter.h" (C) and "calsfilter/calsfilter.hpp" (C++).
install(FILES include/calsfilter/calsfilter.h include/calsfilter/calsfilter.hpp
  DESTINATION ${CALS_INSTALL_HEADERS_DIR}/calsfilter COMPONENT development)

# Checks, repairs and salvage: libcalscheck.so and "calsfilter/calsfilter_check.h"; calstool
# links it.
if(TARGET calscheck)
  set_target_properties(calscheck PROPERTIES INSTALL_RPATH "$ORIGIN")
  # The exports salvage damaged files through it, so it joins their export set.
  install(TARGETS calscheck EXPORT calsfilterTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
  install(FILES include/calsfilter/calsfilter_check.h
    DESTINATION ${CALS_INSTALL_HEADERS_DIR}/calsfilter COMPONENT development)
endif()

# A host program includes "filter/entry_points.h" and the host records it brings, the file
# service for fltInfo's handle, and our platform's bitmaps and result sentences.
install(FILES
  host/records.h host/result_codes.h host/calling_conventions.h host/orientation.h
  host/file_service.h
  DESTINATION ${CALS_INSTALL_HEADERS_DIR}/host COMPONENT development)
install(FILES filter/entry_points.h
  DESTINATION ${CALS_INSTALL_HEADERS_DIR}/filter COMPONENT development)
install(FILES coding/bitmap.h RENAME bitmap.h
  DESTINATION ${CALS_INSTALL_HEADERS_DIR}/platform COMPONENT development)
install(FILES platform/result_messages.h
  DESTINATION ${CALS_INSTALL_HEADERS_DIR}/platform COMPONENT development)

# pkg-config: the prefix is found from the file's own place.
file(RELATIVE_PATH CALS_PKGCONFIG_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" CALS_PKGCONFIG_TO_PREFIX "${CALS_PKGCONFIG_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/calsfilter.pc.in
  ${CMAKE_BINARY_DIR}/packaging/calsfilter.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/calsfilter.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
foreach(module calsexport calscheck)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging/${module}.pc.in
    ${CMAKE_BINARY_DIR}/packaging/${module}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${module}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

# find_package(calsfilter): imported targets calsfilter::calsfilter, calsfilter::calshost,
# calsfilter::calsexport and calsfilter::calscheck.
install(EXPORT calsfilterTargets NAMESPACE calsfilter:: DESTINATION ${CALS_INSTALL_CONFIG_DIR}
  COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/packaging/calsfilterConfig.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/calsfilterConfig.cmake
  INSTALL_DESTINATION ${CALS_INSTALL_CONFIG_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/calsfilterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/packaging/calsfilterConfig.cmake
  ${CMAKE_BINARY_DIR}/packaging/calsfilterConfigVersion.cmake
  DESTINATION ${CALS_INSTALL_CONFIG_DIR} COMPONENT development)

# calstool's manual page, made at build time from its tables.
if(CALS_BUILD_TOOLS)
  install(FILES ${CMAKE_BINARY_DIR}/tools/calstool.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()

# A Debian package of the whole install (cpack -G DEB in a tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr, so that the libraries land in /usr/lib/<multiarch> and the GDAL
# plugin in GDAL's own plugin folder): Depends from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calsfilter)
set(CPACK_PACKAGE_VENDOR calsfilter)
set(CPACK_PACKAGE_CONTACT "calsfilter maintainers <calsfilter@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "CALS raster (Type 1 and Type 2) and Group 4 tile files: library, calstool, GDAL driver")
set(CPACK_PACKAGE_DESCRIPTION "Identifies, loads and saves bi-level images in CALS raster files
and Group 4 tile files, and converts them losslessly to Group 4 TIFF, PDF and PDF/A, and PNG.
Holds calstool (info, convert, check, repair, serve), the C and C++ libraries with their
headers, pkg-config and CMake files, and the GDAL plugin driver CALSF.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Our own libraries, and the PDF plugin's folder, resolve inside the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${CMAKE_BINARY_DIR}/api ${CMAKE_BINARY_DIR}/platform ${CMAKE_BINARY_DIR}/export
  ${CMAKE_BINARY_DIR}/check)
include(CPack)
