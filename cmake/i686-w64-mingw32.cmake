# Cross-builds the 32-bit Windows console program with Debian's MinGW-w64.
# The win32-thread compilers: the posix-thread runtime (winpthreads) imports
# functions that Windows XP lacks, GetTickCount64 among them, and the program
# needs no threads.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-i686-common.cmake)
