// What differs between the Windows program and the native one. Exactly one of
// platform_win32.cpp and platform_posix.cpp is built; everything else is the
// same code on both.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace platform {

// What ends a message on standard error, CR LF on the wire: Windows'
// text-mode standard error turns "\n" into CR LF itself; elsewhere we write both.
extern const char kLineEnd[];
extern const std::size_t kLineEndSize;

// Whether this system has drives: an entry that names one (C:\lib\x.c)
// names a file only on Windows.
extern const bool kHasDrives;

// Opens the project file for reading, as bytes: the line reader itself reads
// it as the Windows runtime's text mode would. Fails for a folder, as Windows does.
bool openProjectFile(std::ifstream& in, const std::string& path);

// Converts `size` bytes from the ANSI to the OEM code page; same length. The
// run copies a path that is all ASCII itself and calls this for the rest.
void convertToOem(const char* src, char* dst, std::size_t size);

// A name from the project file or the command line (ANSI code page) as a
// message on standard error shows it to its user: each character as the
// terminal's own (the console's code page on Windows, UTF-8 elsewhere when
// the locale says so), and what the terminal cannot show, or would take for
// a control, as <0x81> (the ANSI byte) or <U+2019> (a character the console
// lacks).
std::string shownName(const char* ansi, std::size_t size);

// Sets how the list file buffers, before it is opened. Each list line is
// written and flushed at once either way; this picks the cheaper path to
// the one write a line: unbuffered on Windows, where the stream's flush
// costs more than the write itself, buffered elsewhere, where the unbuffered
// path writes through writev.
void setListFileBuffering(std::ofstream& out);

// Readies standard output for the list: bytes as they are (Windows would
// otherwise turn each LF into CR LF), and a closed pipe a failed write, not a
// signal that ends the program before it can say so.
void prepareStandardOutput();

// The project file's argument with a wildcard pattern in it (*.ppr) made
// into the one file it matches, as the shell does elsewhere (a folder is no
// match); left as it is when it matches none. False when it matches
// several, whose names `matches` then holds, a blank between two. Only this
// argument is expanded: a pattern in the list file's argument would name a
// file to overwrite.
bool expandProjectPattern(std::string& path, std::string& matches);

// True when both paths name one existing file (same name, hard or symbolic link).
bool isSameFile(const std::string& first, const std::string& second);

}  // namespace platform
