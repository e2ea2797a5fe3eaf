@echo off
rem The board's firmware, built from the editor's project tree on cmd.exe, as
rem the Makefile builds it: srclist lists the C and assembler sources of
rem board.ppr, and each of them is compiled and linked into board.elf (with
rem its link map, board.map) and board.hex.
rem
rem   build.bat                               srclist.exe from the folder above, or on the PATH
rem   set CC=C:\arm\bin\arm-none-eabi-gcc.exe& build.bat
rem
rem Takes CC (arm-none-eabi-gcc), OBJCOPY (arm-none-eabi-objcopy), SIZE
rem (arm-none-eabi-size), CFLAGS and SRCLIST from the environment. Ends with
rem status 1 when srclist, a compile, the link or objcopy fails, and links
rem nothing after a failed compile. The checks are "if errorlevel 1", which
rem every cmd.exe understands.
setlocal
if not defined SRCLIST if exist "%~dp0..\srclist.exe" set "SRCLIST=%~dp0..\srclist.exe"
if not defined SRCLIST set "SRCLIST=srclist"
set "SRCLIST=%SRCLIST:"=%"
if not defined CC set "CC=arm-none-eabi-gcc"
if not defined OBJCOPY set "OBJCOPY=arm-none-eabi-objcopy"
if not defined SIZE set "SIZE=arm-none-eabi-size"
if not defined CFLAGS set "CFLAGS=-Os -g -Wall -Wextra"
set "CPU=-mcpu=cortex-m3 -mthumb"

"%SRCLIST%" board.ppr sources.lst
if errorlevel 1 exit /b 1

rem The objects go to the linker in a response file: cmd.exe cuts a command
rem line at 8,191 characters, and a tree of hundreds of sources is longer.
rem A flag ends the build after a failed compile, not "exit /b" in the loop,
rem which not every cmd.exe honours there.
set "failed="
type nul > objects.rsp
for /f "usebackq delims=" %%f in ("sources.lst") do (
  set "source=%%f"
  call :compile
)
if defined failed exit /b 1

echo   LD      board.elf
%CC% %CPU% -nostdlib -T startup\linker.ld -Wl,--gc-sections -Wl,-Map=board.map %LDFLAGS% -o board.elf @objects.rsp -lgcc
if errorlevel 1 exit /b 1
echo   HEX     board.hex
%OBJCOPY% -O ihex board.elf board.hex
if errorlevel 1 exit /b 1
%SIZE% board.elf
exit /b 0

rem Compiles the file that "source" names to an object beside it, and adds
rem the object to objects.rsp. The path comes in a variable, not as an
rem argument of call, which would expand any percent sign in it once more;
rem the compiler gets it as the list gave it, so its messages name the file
rem as the editor's tree does. gcc tells .s from .S only by letter case and
rem knows no .asm, so each source is named what it is: .c and .C are C, .S is
rem preprocessed assembler, and .s and .asm, in any letter case, are plain
rem assembler.
:compile
if defined failed exit /b 0
set "language=assembler"
if /i "%source:~-2%"==".c" set "language=c"
if "%source:~-2%"==".S" set "language=assembler-with-cpp"
set "object=%source:~0,-2%"
if /i "%source:~-4%"==".asm" set "object=%source:~0,-4%"
set "object=%object%.o"
if "%language%"=="c" (echo   CC      "%source%") else echo   AS      "%source%"
%CC% %CPU% -ffreestanding -ffunction-sections -fdata-sections %CPPFLAGS% %CFLAGS% -x %language% -c -o "%object%" "%source%"
if errorlevel 1 (
  set "failed=1"
  exit /b 0
)
rem gcc reads a backslash in a response file as an escape; it takes slashes.
>> objects.rsp echo "%object:\=/%"
exit /b 0
