# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-i686), using
# its posix thread model so that std::thread is available.
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CALS_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CALS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CALS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CALS_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${CALS_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${CALS_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${CALS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
