#!/usr/bin/env bash
# Builds GNU make for Windows (make.exe, 32-bit) from Debian's source package
# make-dfsg, with the MinGW-w64 compiler that builds srclist.exe: Debian has no
# Windows build of make, and the example's Makefile is tested under the make
# that Windows users run.
#
#   tests/windows-make/build.sh OUTPUT_DIR
#
# Everything stays in OUTPUT_DIR: the deb-src entry, apt's lists and cache for
# it, the unpacked source and OUTPUT_DIR/make.exe. The machine's own apt
# configuration is left alone. Does nothing when OUTPUT_DIR/make.exe is there.
# Exits non-zero, having said why, when the source cannot be had or built.
set -eu
out=$(mkdir -p "$1" && cd "$1" && pwd)
[ -x "$out/make.exe" ] && exit 0
cc=${MINGW_CC:-i686-w64-mingw32-gcc-win32}
command -v "$cc" >/dev/null || { echo "no $cc (Debian's gcc-mingw-w64-i686-win32)"; exit 1; }
command -v dpkg-source >/dev/null || { echo "no dpkg-source (Debian's dpkg-dev)"; exit 1; }

# apt with a source list of our own, its lists and cache in the build tree.
apt=$out/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d" "$apt/preferences.d"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  >"$apt/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
             -o "Dir::Etc::Preferences=$apt/preferences" -o "Dir::Etc::PreferencesParts=$apt/preferences.d"
             -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
rm -rf "$out/source" "$out/fetch"
mkdir -p "$out/fetch"
(cd "$out/fetch" &&
 apt-get -qq "${apt_options[@]}" update &&
 apt-get -qq "${apt_options[@]}" source --download-only make-dfsg &&
 dpkg-source --no-check -x make-dfsg_4.3-*.dsc "$out/source") >"$out/fetch.log" 2>&1 ||
  { tail -5 "$out/fetch.log"; echo "could not fetch Debian's make-dfsg source"; exit 1; }

# The files that build_w32.bat compiles for gcc, in its order, with its
# config.h.W32. MinGW-w64's dirent.h has no d_type, and make's own
# src/w32/include/dirent.h hands MinGW builds on to it; so a copy of that
# header without the hand-over, and make's own dirent.c.
cd "$out/source"
units=$(tr -d '\r' <build_w32.bat | sed -n 's/^call :Compile \([^ ]*\).*/\1/p')
case $units in *src/w32/subproc/sub_proc*) ;; *) echo "build_w32.bat lists no sources this script knows"; exit 1 ;; esac
obj=$out/obj
mkdir -p "$obj/include" "$obj/lib"
cp src/config.h.W32 "$obj/config.h"
cp lib/glob.in.h "$obj/lib/glob.h"
cp lib/fnmatch.in.h "$obj/lib/fnmatch.h"
sed 's/^#ifdef __MINGW32__$/#if 0/' src/w32/include/dirent.h >"$obj/include/dirent.h"
objects=()
for unit in $units src/w32/compat/dirent; do
  o=$obj/$(echo "$unit" | tr / _).o
  "$cc" -mthreads -std=gnu99 -O2 -w -I"$obj/include" -I"$obj" -I./src -I"$obj/lib" -I./lib -I./src/w32/include \
    -DWINDOWS32 -DHAVE_CONFIG_H -o "$o" -c "$unit.c" || { echo "could not compile $unit.c"; exit 1; }
  objects+=("$o")
done
"$cc" -mthreads -static -o "$out/make.exe.tmp" "${objects[@]}" -ladvapi32 -luser32 || { echo "could not link make.exe"; exit 1; }
mv "$out/make.exe.tmp" "$out/make.exe"
