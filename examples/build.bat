@echo off
rem The board's firmware, built from the editor's project tree on cmd.exe, as
rem the Makefile builds it: srclist lists the C and assembler sources of the
rem project file, and each of them is compiled to an object under obj-bat\ and
rem linked into board.elf (with its link map, board.map) and board.hex; the
rem image takes the project file's name.
rem
rem   build.bat                               the one .ppr in this folder
rem   build.bat mine.ppr                      another: mine.elf, mine.map, mine.hex
rem   set CC=C:\arm\bin\arm-none-eabi-gcc.exe& build.bat
rem
rem Works in its own folder, wherever it is run from. Takes CC
rem (arm-none-eabi-gcc), OBJCOPY (arm-none-eabi-objcopy), SIZE
rem (arm-none-eabi-size), CFLAGS and SRCLIST from the environment, each a
rem path that may hold blanks and parentheses. Ends with status 1 when
rem srclist, a compile, the link or objcopy fails, and links nothing after a
rem failed compile. srclist lists each source once; every path it passes on
rem is quoted, so a project file may have blanks in
rem its name (build.bat "my board.ppr" gives "my board.elf"). The checks are "if errorlevel 1", which every cmd.exe
rem understands.
setlocal
rem setlocal keeps the caller's folder, and endlocal gives it back.
cd /d "%~dp0"
rem srclist.exe one folder up, as the release zip has it; copied away, where
rem SRCLIST_HOME has it; else srclist on the PATH.
if defined SRCLIST_HOME set "SRCLIST_HOME=%SRCLIST_HOME:"=%"
if not defined SRCLIST if exist "%~dp0..\srclist.exe" set "SRCLIST=%~dp0..\srclist.exe"
if not defined SRCLIST if defined SRCLIST_HOME if exist "%SRCLIST_HOME%\srclist.exe" set "SRCLIST=%SRCLIST_HOME%\srclist.exe"
if not defined SRCLIST for %%s in (srclist.exe) do if not "%%~$PATH:s"=="" set "SRCLIST=%%~$PATH:s"
if not defined SRCLIST (
  echo srclist: srclist.exe is neither one folder up, nor in SRCLIST_HOME ^("%SRCLIST_HOME%"^), nor on the PATH; set SRCLIST_HOME, without blanks around it, to the folder srclist was unzipped to 1>&2
  exit /b 1
)
if not defined CC set "CC=arm-none-eabi-gcc"
if not defined OBJCOPY set "OBJCOPY=arm-none-eabi-objcopy"
if not defined SIZE set "SIZE=arm-none-eabi-size"
rem Quotes in the tools' names go; each call quotes the name itself.
set "SRCLIST=%SRCLIST:"=%"
set "CC=%CC:"=%"
set "OBJCOPY=%OBJCOPY:"=%"
set "SIZE=%SIZE:"=%"
if not defined CFLAGS set "CFLAGS=-Os -g -Wall -Wextra"
set "CPU=-mcpu=cortex-m3 -mthumb"

rem The project file: the argument, else the one .ppr in this folder.
set "project=%~1"
if defined project goto listed
set "count=0"
set "names="
for %%p in (*.ppr) do (
  set "project=%%p"
  set /a count+=1
  call set "names=%%names%% %%p"
)
if %count%==0 (
  echo srclist: no project file ^(*.ppr^) in "%CD%"; name one as build.bat's argument 1>&2
  exit /b 1
)
if not %count%==1 (
  echo srclist: several project files in "%CD%" ^("%names:~1%"^); name one as build.bat's argument 1>&2
  exit /b 1
)
:listed
for %%p in ("%project%") do set "image=%%~np"
rem The objects folder is build.bat's own, marked by made-by-build.bat: not
rem make's obj\, and not a folder of another tool's, whose files would be
rem overwritten. One build.bat at a time builds in it: the second would
rem compile over the first's objects and write its response file too.
set "objects=obj-bat"
if exist %objects%\made-by-build.bat goto marked
set "others="
if exist %objects% for /f "delims=" %%f in ('dir /b /a %objects% 2^>nul') do set "others=1"
if defined others (
  echo srclist: %objects% holds files but no made-by-build.bat, so build.bat did not make it; remove it if it holds only objects, or move what it holds 1>&2
  exit /b 1
)
if not exist %objects% mkdir %objects%
type nul > %objects%\made-by-build.bat
:marked
mkdir %objects%\build.lock 2>nul
if errorlevel 1 (
  echo srclist: another build.bat is building in %objects%; wait for it to end, or, if none runs ^(one stopped by Ctrl-C^), remove the folder %objects%\build.lock 1>&2
  exit /b 1
)
set "status=1"
rem srclist refuses, by name, an entry that cmd.exe could not be given quoted
rem (a quote, a control character, a wildcard): no name becomes a command.
"%SRCLIST%" --for=batch "%project%" %objects%\sources.lst
if errorlevel 1 goto done

rem The objects go to the linker in a response file: cmd.exe cuts a command
rem line at 8,191 characters, and a tree of hundreds of sources is longer.
rem A flag ends the build after a failed compile, not "exit /b" in the loop,
rem which not every cmd.exe honours there.
set "failed="
type nul > %objects%\objects.rsp
for /f "usebackq delims=" %%f in ("%objects%\sources.lst") do (
  set "source=%%f"
  call :compile
)
if defined failed goto done

rem Names are quoted wherever they stand, and the map's goes to the linker
rem by -Xlinker, whole: -Wl, would split a name at its commas into options.
echo   LD      "%image%.elf"
"%CC%" %CPU% -nostdlib -T startup\linker.ld -Wl,--gc-sections -Xlinker "-Map=%image%.map" %LDFLAGS% -o "%image%.elf" @%objects%\objects.rsp -lgcc
if errorlevel 1 goto done
echo   HEX     "%image%.hex"
"%OBJCOPY%" -O ihex "%image%.elf" "%image%.hex"
if errorlevel 1 goto done
"%SIZE%" "%image%.elf"
set "status=0"
:done
rmdir %objects%\build.lock
exit /b %status%

rem Compiles the file that "source" names to its object, and adds the object
rem to obj-bat\objects.rsp. The path comes in a variable, not as an argument of call,
rem which would expand any percent sign in it once more; the compiler gets it
rem as the list gave it, so its messages name the file as the editor's tree
rem does. gcc tells .s from .S only by letter case and knows no .asm, so each
rem source is named what it is: .c and .C are C, .S is preprocessed
rem assembler, and .s and .asm, in any letter case, are plain assembler.
rem
rem The object is under obj-bat\, named by the whole source name, so that x.c
rem and x.S in one folder make two: .\drivers\adc.c gives
rem obj-bat\drivers\adc.c.o. A path that names no place under obj-bat\ as it
rem stands (one that leaves the folder, ..\common\x.c, names a drive,
rem C:\lib\x.c, or has an empty folder) has its object under
rem obj-bat\_..apart\, where no other path leads (no other holds ..), named as
rem srclist.mk names it, so that two paths never make one name: _ is written
rem _u, .. _p, : _c, an empty folder _e, a first \ _r.
:compile
if defined failed exit /b 0
if not exist "%source%" (
  echo srclist: the entry "%source%" of "%project%" names no file; add the file, or take it out of the project's tree 1>&2
  set "failed=1"
  exit /b 0
)
set "language=assembler"
if /i "%source:~-2%"==".c" set "language=c"
if "%source:~-2%"==".S" set "language=assembler-with-cpp"
set "object=%source%"
if "%object:~0,2%"==".\" set "object=%object:~2%"
set "apart="
if not "%object:..=%"=="%object%" set "apart=1"
if not "%object::=%"=="%object%" set "apart=1"
if not "%object:\\=%"=="%object%" set "apart=1"
if "%object:~0,1%"=="\" set "apart=1"
if defined apart call :apart
set "object=%objects%\%object%.o"
for %%d in ("%object%") do if not exist "%%~dpd" mkdir "%%~dpd"
if "%language%"=="c" (echo   CC      "%source%") else echo   AS      "%source%"
"%CC%" %CPU% -ffreestanding -ffunction-sections -fdata-sections %CPPFLAGS% %CFLAGS% -x %language% -c -o "%object%" "%source%"
if errorlevel 1 (
  set "failed=1"
  exit /b 0
)
rem gcc reads a backslash in a response file as an escape; it takes slashes.
>> %objects%\objects.rsp echo "%object:\=/%"
exit /b 0

rem The name of an object apart (see above), from the source's path in "object".
:apart
set "object=%object:_=_u%"
set "object=%object:..=_p%"
set "object=%object::=_c%"
set "object=%object:\\=\_e\%"
set "object=%object:\\=\_e\%"
if "%object:~0,1%"=="\" set "object=_r%object%"
set "object=_..apart\%object%"
exit /b 0
