// srclist: writes the C and assembler sources of a pspad project tree to a
// list file, one full path per line, for make files and batch scripts.
#include "srclist.h"

#include <cctype>
#include <iostream>
#include <memory>

#include "platform.h"

namespace {

const char kTreeHeader[] = "[Project tree]";

// A loop of our own: the runtime's memchr is a call, and this one is short.
bool hasCtrlZ(const std::string& line) {
  for (const char c : line)
    if (c == '\x1a') return true;
  return false;
}

// One line, one write: a message never interleaves with another. Lines end
// as the messages of the Windows program do, on every platform.
void writeLine(std::ostream& stream, std::string text) {
  text.append(platform::kLineEnd, platform::kLineEndSize);
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.flush();
}

void reportError(const std::string& message) { writeLine(std::cerr, message); }

std::string usageLine(int argc, char* argv[]) {
  // A process may be started with no arguments at all, not even its name.
  const char* program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "srclist";
  return std::string("Usage: ") + program + " <input file> <output file>";
}

bool isSourceExtension(const std::string& lowered) {
  if (lowered.size() == 1) return lowered[0] == 'c' || lowered[0] == 's';
  return lowered.size() == 3 && lowered[0] == 'a' && lowered[1] == 's' && lowered[2] == 'm';
}

// An entry that names its own drive ("C:\lib\crc.c", "c:crc.c") or a network
// share ("\\server\share\crc.c"). The editor saves entries so when its
// relative paths are off, or for a file on another drive than the project;
// joined to the project folder they would name no file at all.
bool isFullPathEntry(const char* text, std::size_t size) {
  if (size < 2) return false;
  const char first = text[0];
  const char second = text[1];
  const bool driveLetter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  return (driveLetter && second == ':') || (first == '\\' && second == '\\');
}

// Converts the path to the OEM code page in `converted`, the run's one
// conversion buffer, and writes it as one list line, flushed at once so that
// a later failure keeps it. The line ends in CR LF on every platform: the list
// file is written as bytes, which spares the runtime's text mode a pass over
// every line. False when it could not be written.
bool writeListLine(std::ofstream& output, std::string& converted, const char* path, std::size_t size) {
  // Reused from line to line: an allocation a line cost more than the rest of
  // the line's work under Wine's heap. The line end goes in too, so that the
  // line and its end are one write. The size bounds the line: a NUL inside it is data.
  converted.resize(size + 2);
  platform::convertToOem(path, &converted[0], size);
  converted[size] = '\r';
  converted[size + 1] = '\n';
  const std::streamsize length = static_cast<std::streamsize>(converted.size());
  std::filebuf& file = *output.rdbuf();
  return file.sputn(converted.data(), length) == length && file.pubsync() == 0;
}

}  // namespace

std::string getDirName(std::string path) {
  // Windows takes "/" as well as "\", and so does every other system: the list
  // then names the project's files from wherever the tool was run. The first
  // character is never a separator: "\board" has no directory.
  for (std::size_t i = path.size(); i-- > 1;) {
    if (path[i] == '\\' || path[i] == '/') {
      path.resize(i);
      return path;
    }
  }
  return ".";
}

bool getLineFromFile(std::ifstream& in, std::string& line) {
  // The whole line at once, up to the LF, which is taken and not stored: the
  // stream scans its buffer for it, which costs less than any read in pieces.
  // A line that the end of the file cuts short is not delivered.
  if (std::getline(in, line) && !in.eof()) {
    // The file is read as bytes; these are the Windows runtime's text-mode
    // rules. Ctrl-Z ends a text stream: the file ends there.
    if (!hasCtrlZ(line)) {
      // The CR of a CR LF pair is not part of the line; any other CR is.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    in.setstate(std::ios::eofbit);  // as at the end of the file
  }
  // End of the file, a read error, or a stream that had already failed.
  in.setstate(std::ios::failbit);
  reportError("Couldn't read data from file");
  return false;
}

int runSrclist(int argc, char* argv[]) {
  if (argc == 2) {
    const std::string option = argv[1];
    if (option == "--help" || option == "-h" || option == "/?") {
      writeLine(std::cout, usageLine(argc, argv));
      return 0;
    }
    if (option == "--version") {
      writeLine(std::cout, "srclist " SRCLIST_VERSION);
      return 0;
    }
  }
  if (argc != 3) {
    reportError(usageLine(argc, argv));
    return 1;
  }
  const std::string inputPath = argv[1];
  const std::string outputPath = argv[2];
  const std::string projectDir = getDirName(inputPath);

  // Reads of 64 KiB rather than the runtime's default, which on Windows is
  // 512 bytes, a system call every ten lines or so.
  const std::size_t kReadBufferSize = 65536;
  const std::unique_ptr<char[]> readBuffer(new char[kReadBufferSize]);
  std::ifstream input;
  input.rdbuf()->pubsetbuf(readBuffer.get(), kReadBufferSize);
  if (!platform::openProjectFile(input, inputPath)) {
    reportError("Couldn't open file for reading: " + inputPath);
    return 1;
  }
  // Opening the list would empty the project file if both were one file.
  if (platform::isSameFile(inputPath, outputPath)) {
    reportError("Input and output are the same file: " + outputPath);
    return 1;
  }

  // The list is opened, and so emptied, only once the first file is known to
  // be a project: swapped arguments or a mistyped name then lose nothing.
  std::string line;
  do {
    if (!getLineFromFile(input, line)) return 1;
  } while (line != kTreeHeader);

  std::ofstream output;
  platform::setListFileBuffering(output);
  output.open(outputPath, std::ios::out | std::ios::binary);
  if (!output.is_open()) {
    reportError("Couldn't open file for writing: " + outputPath);
    input.close();
    return 1;
  }

  // The line after the header is the tree's root, not an entry.
  if (!getLineFromFile(input, line)) return 1;

  std::string extension;
  std::string converted;
  std::string fullPath = projectDir + '\\';
  const std::size_t entryStart = fullPath.size();
  for (;;) {
    if (!getLineFromFile(input, line)) return 1;
    if (line.empty()) continue;
    if (line[0] == '[') break;

    std::size_t textStart = 0;
    while (textStart < line.size() && line[textStart] == '\t') ++textStart;
    if (textStart == line.size()) {
      reportError("Invalid pspad project file");
      return 1;
    }
    // A virtual folder of the editor's tree, not a file.
    if (line[textStart] == '+' || line[textStart] == '-') continue;

    const std::size_t dot = line.rfind('.');
    if (dot == std::string::npos || dot + 1 == line.size()) continue;
    // Only one or three characters can spell an extension of ours.
    const std::size_t extensionSize = line.size() - dot - 1;
    if (extensionSize != 1 && extensionSize != 3) continue;
    extension.clear();
    for (std::size_t i = dot + 1; i < line.size(); ++i)
      extension += static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
    if (!isSourceExtension(extension)) continue;

    // Relative entries are joined to the project folder; full paths stand alone.
    const char* path = line.data() + textStart;
    std::size_t pathSize = line.size() - textStart;
    if (!isFullPathEntry(path, pathSize)) {
      fullPath.erase(entryStart);
      fullPath.append(path, pathSize);
      path = fullPath.data();
      pathSize = fullPath.size();
    }
    if (!writeListLine(output, converted, path, pathSize)) {
      reportError("Couldn't write data to file: " + outputPath);
      return 1;
    }
  }

  input.close();
  output.close();
  if (output.fail()) {
    reportError("Couldn't write data to file: " + outputPath);
    return 1;
  }
  return 0;
}
