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

// Appends `piece`, one read of a line from the project file, to `line`, as
// the Windows runtime's text mode delivers it: the CR of a CR LF pair is not
// part of the line (`lineEnded`: the LF came right after the piece; the CR
// may have closed the previous piece). False, with nothing appended, when the
// piece holds Ctrl-Z, where a Windows text stream ends.
bool appendTextPiece(std::string& line, const char* piece, std::size_t size, bool lineEnded);

// Converts `size` bytes from the ANSI to the OEM code page; same length.
void convertToOem(const char* src, char* dst, std::size_t size);

// True when both paths name one existing file (same name, hard or symbolic link).
bool isSameFile(const std::string& first, const std::string& second);

}  // namespace platform
