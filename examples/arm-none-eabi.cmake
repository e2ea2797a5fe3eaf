# The GNU Arm toolchain for a bare Cortex-M: CMakeLists.txt takes this file
# when the command line names no other (-DCMAKE_TOOLCHAIN_FILE=...).
# -DCMAKE_C_COMPILER=/path/to/arm-none-eabi-gcc names another compiler; the
# assembler, objcopy and size are then the ones beside it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER arm-none-eabi-gcc)
endif()
set(CMAKE_ASM_COMPILER ${CMAKE_C_COMPILER})
# arm-none-eabi-gcc names its tools arm-none-eabi-objcopy and so on.
find_program(BOARD_GCC NAMES ${CMAKE_C_COMPILER} REQUIRED DOC "the C compiler, found")
cmake_path(GET BOARD_GCC PARENT_PATH board_tools)
cmake_path(GET BOARD_GCC FILENAME board_prefix)
string(REGEX REPLACE "gcc(-[0-9.]+)?(\\.exe)?$" "" board_prefix ${board_prefix})
find_program(CMAKE_OBJCOPY ${board_prefix}objcopy HINTS ${board_tools} NO_DEFAULT_PATH REQUIRED
             DOC "objcopy of the toolchain")
find_program(CMAKE_SIZE ${board_prefix}size HINTS ${board_tools} NO_DEFAULT_PATH REQUIRED DOC "size of the toolchain")
# A test program cannot link without the board's start-up code.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
