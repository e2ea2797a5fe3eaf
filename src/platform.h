// What differs between the Windows program and the native one. Exactly one of
// platform_win32.cpp and platform_posix.cpp is built; everything else is the
// same code on both.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace platform {

// What ends a line written to the list file or to standard error. Windows'
// text-mode streams turn "\n" into CR LF themselves; elsewhere we write both.
extern const char kLineEnd[];
extern const std::size_t kLineEndSize;

// Opens the project file as a text stream. Fails for a folder, as Windows does.
bool openProjectFile(std::ifstream& in, const std::string& path);

// True when `piece`, one read of a line, holds the text-mode end-of-file mark
// (Ctrl-Z) that Windows' runtime stops reading at.
bool pieceHasEndOfText(const char* piece, std::size_t size);

// Removes what text mode would have folded into the line end: the CR of a
// CR LF pair. `line` is a whole line, its LF already taken.
void trimLineEnd(std::string& line);

// Converts `size` bytes from the ANSI to the OEM code page; same length.
void convertToOem(const char* src, char* dst, std::size_t size);

// True when both paths name one existing file (same name, hard or symbolic link).
bool isSameFile(const std::string& first, const std::string& second);

}  // namespace platform
