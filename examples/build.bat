@echo off
rem Compiles every C and assembler source of board.ppr's project tree to an
rem object beside it, from the list that srclist writes.
rem
rem   build.bat                       srclist.exe here or on the PATH, arm-none-eabi-gcc
rem   set CC=gcc& build.bat           another compiler; CFLAGS are passed to it
rem
rem Ends with status 1 when srclist or a compile fails. The checks are
rem "if errorlevel 1", which every cmd.exe understands.
setlocal
if not defined SRCLIST set "SRCLIST=srclist"
if not defined CC set "CC=arm-none-eabi-gcc"

%SRCLIST% board.ppr sources.lst
if errorlevel 1 exit /b 1

rem After a failed compile nothing more is compiled. A flag ends the build,
rem not "exit /b" in the loop, which not every cmd.exe honours there.
set "failed="
for /f "usebackq delims=" %%f in ("sources.lst") do (
  set "source=%%f"
  call :compile
)
if defined failed exit /b 1
exit /b 0

rem Compiles the file that "source" names. gcc tells .s from .S only by letter case and knows no
rem .asm, so each source is named what it is: .c and .C are C, .S is
rem preprocessed assembler, and .s and .asm, in any letter case, are plain
rem assembler. The path comes in a variable, not as an argument of call,
rem which would expand any percent sign in it once more.
:compile
if defined failed exit /b 0
set "language=assembler"
for %%s in ("%source%") do (
  if /i "%%~xs"==".c" set "language=c"
  if "%%~xs"==".S" set "language=assembler-with-cpp"
  set "object=%%~dpns.o"
)
set command=%CC% %CFLAGS% -x %language% -c -o "%object%" "%source%"
echo %command%
%command%
if errorlevel 1 set "failed=1"
exit /b 0
