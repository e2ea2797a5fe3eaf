// The tool's run and the two helpers it is built from.
#pragma once

#include <fstream>
#include <string>

// The whole run: checks the arguments, reads the project file and writes the
// list file, or standard output for a list named "-". Returns the exit status (0 on success, 1 on every
// failure).
int runSrclist(int argc, char* argv[]);

// Reads one line of `in` into `line`, without its line end, whatever its
// length. Returns false, after writing "Couldn't read data from file" to
// standard error, when no whole line could be read (end of file or error).
bool getLineFromFile(std::ifstream& in, std::string& line);

// What one line of the tree section is to the walk.
enum class TreeLine {
  kSkipped,  // an empty line, a virtual folder (+ or -), or no C or assembler source
  kSource,   // a source, whose path starts after the leading tabs
  kEnd,      // a line that begins with "[": the next section, and the tree's end
  kInvalid,  // nothing but tabs
};

// Classifies one tree line (the line after the header excepted). For a
// source, `textStart` receives the count of its leading tabs.
TreeLine classifyTreeLine(const std::string& line, std::size_t& textStart);

// Whether every byte of `text` is ASCII (below 0x80): such a path is the
// same in every ANSI and OEM code page, and is copied without conversion.
bool isAscii(const char* text, std::size_t size);

// The directory part of `path` up to its last backslash, or "." when there
// is none (a backslash in first place does not count).
std::string getDirName(std::string path);
