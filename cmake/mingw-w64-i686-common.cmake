# What both MinGW-w64 toolchain files share: the target and how its programs run here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine, without its own diagnostics on standard error, in a
# prefix of the build tree's (not ~/.wine), with no Mono or Gecko to fetch
# and no menu entries written to the desktop.
find_program(SRCLIST_WINE wine)
if(SRCLIST_WINE)
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH srclist_source_dir)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${srclist_source_dir}/build/wine
      WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe= ${SRCLIST_WINE})
endif()
