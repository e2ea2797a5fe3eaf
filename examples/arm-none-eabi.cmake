# The GNU Arm toolchain for a bare Cortex-M: CMakeLists.txt takes this file
# when the command line names no other (-DCMAKE_TOOLCHAIN_FILE=...).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy CACHE FILEPATH "objcopy of the toolchain")
set(CMAKE_SIZE arm-none-eabi-size CACHE FILEPATH "size of the toolchain")
# A test program cannot link without the board's start-up code.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
