# The posix-thread MinGW-w64 compilers, for the Windows unit tests only:
# GoogleTest needs std::mutex, which the win32-thread ones lack. The program
# that ships is built with i686-w64-mingw32.cmake.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686-common.cmake)
