// srclist: writes the C and assembler sources of a pspad project tree to a
// list file, one path per line, for make files and batch scripts.
#include "srclist.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <unordered_set>

#include "build_names.h"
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

// A process may be started with no arguments at all, not even its name.
const char* programPath(int argc, char* argv[]) {
  return (argc > 0 && argv[0] != nullptr) ? argv[0] : "srclist";
}

std::string usageLine(int argc, char* argv[]) {
  return std::string("Usage: ") + programPath(argc, argv) + " <input file> <output file>";
}

// The name the user types: the program's path without its folder and, as
// Windows finds it without one, without ".exe".
std::string programName(int argc, char* argv[]) {
  std::string name = programPath(argc, argv);
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t size = name.size();
  if (size > 4 && name[size - 4] == '.' && std::tolower(static_cast<unsigned char>(name[size - 3])) == 'e' &&
      std::tolower(static_cast<unsigned char>(name[size - 2])) == 'x' &&
      std::tolower(static_cast<unsigned char>(name[size - 1])) == 'e')
    name.resize(size - 4);
  return name.empty() ? "srclist" : name;
}

void writeHelp(const std::string& program) {
  const std::string lines[] = {
      "Writes the C and assembler sources of a pspad project tree to a list file.",
      "",
      "Usage: " + program + " [--for=BUILD] PROJECT_FILE LIST_FILE",
      "",
      "  PROJECT_FILE  the editor's project file (.ppr) to read",
      "  LIST_FILE     the list to write, a line a source: the project file's folder",
      "                and a backslash before the entry; - for standard output",
      "  --for=BUILD   refuse, by name, an entry that BUILD cannot take in a file",
      "                name: make (srclist.mk), batch (build.bat) or cmake",
      "  --setting=NAME=PATH  after --for, refuse as well the path of BUILD's",
      "                setting NAME (SRCLIST_OBJDIR, say) that BUILD cannot take",
      "  --help        print this help and exit (also -h and /?)",
      "  --version     print the version and exit",
      "",
      "Exit status is 0 when the list is written, 1 on any error (one line on",
      "standard error). The full page: the README, README.txt in the release zip,",
      "share/doc/srclist/README.md under the prefix of an install.",
  };
  std::string text;
  for (const std::string& line : lines) text.append(line).append(platform::kLineEnd, platform::kLineEndSize);
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
}

// Only one or three characters can spell an extension of ours.
bool isSourceExtension(const char* extension, std::size_t size) {
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  if (size == 1) return lower(extension[0]) == 'c' || lower(extension[0]) == 's';
  return size == 3 && lower(extension[0]) == 'a' && lower(extension[1]) == 's' && lower(extension[2]) == 'm';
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
// conversion buffer, followed by the line end: CR LF on every platform, as
// the list is written as bytes, which spares the runtime's text mode a pass
// over every line.
void convertListLine(std::string& converted, const char* path, std::size_t size) {
  // Reused from line to line: an allocation a line cost more than the rest of
  // the line's work under Wine's heap. The size bounds the line: a NUL inside it is data.
  converted.resize(size + 2);
  // ASCII is the same in every ANSI and OEM code page, and nearly every path is ASCII.
  if (isAscii(path, size))
    std::memcpy(&converted[0], path, size);
  else
    platform::convertToOem(path, &converted[0], size);
  converted[size] = '\r';
  converted[size + 1] = '\n';
}

// Writes the converted line, with its end, as one write to the list file or
// to standard output, flushed at once so that a later failure keeps it.
// False when it could not be written.
bool writeListLine(std::streambuf& output, const std::string& converted) {
  const std::streamsize length = static_cast<std::streamsize>(converted.size());
  return output.sputn(converted.data(), length) == length && output.pubsync() == 0;
}

}  // namespace

// Eight bytes at a time, then the tail: most paths are ASCII, and this is
// the one test every list line goes through.
bool isAscii(const char* text, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (word & 0x8080808080808080u) return false;
  }
  for (; i < size; ++i)
    if (text[i] & 0x80) return false;
  return true;
}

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

namespace {

// getLineFromFile without its message: false at the end of the file (eof()
// then tells), on a read error, or on a stream that had already failed.
bool readProjectLine(std::ifstream& in, std::string& line) {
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
  in.setstate(std::ios::failbit);
  return false;
}

}  // namespace

bool getLineFromFile(std::ifstream& in, std::string& line) {
  if (readProjectLine(in, line)) return true;
  reportError("Couldn't read data from file");
  return false;
}

TreeLine classifyTreeLine(const std::string& line, std::size_t& textStart) {
  textStart = 0;
  if (line.empty()) return TreeLine::kSkipped;
  // Only a line's first character opens a section: "\t[x].c" is an entry.
  if (line[0] == '[') return TreeLine::kEnd;
  while (textStart < line.size() && line[textStart] == '\t') ++textStart;
  if (textStart == line.size()) return TreeLine::kInvalid;
  // A virtual folder of the editor's tree, not a file.
  if (line[textStart] == '+' || line[textStart] == '-') return TreeLine::kSkipped;
  // The extension is everything after the line's last dot, folders included:
  // "lib.old\readme" has the extension "old\readme".
  const std::size_t dot = line.rfind('.');
  if (dot == std::string::npos) return TreeLine::kSkipped;
  return isSourceExtension(line.data() + dot + 1, line.size() - dot - 1) ? TreeLine::kSource
                                                                         : TreeLine::kSkipped;
}

int runSrclist(int argc, char* argv[]) {
  if (argc == 2) {
    const std::string option = argv[1];
    if (option == "--help" || option == "-h" || option == "/?") {
      writeHelp(programName(argc, argv));
      return 0;
    }
    if (option == "--version") {
      writeLine(std::cout, "srclist " SRCLIST_VERSION);
      return 0;
    }
  }
  // --for=BUILD before the two paths; without it the list is as it always was.
  // "--for=make board.ppr" lacks the list: a project file of that name is
  // still .\--for=make.
  Build build = Build::kAny;
  int first = (argc >= 2 && parseBuildOption(argv[1], build)) ? 2 : 1;
  // A build's own settings that name paths (--setting=SRCLIST_OBJDIR=obj),
  // judged as the entries are, before anything is read or made.
  std::string refusedSetting;
  while (build != Build::kAny && argc - first > 2 && std::strncmp(argv[first], "--setting=", 10) == 0) {
    if (refusedSetting.empty()) refusedSetting = refuseSetting(build, argv[first] + 10);
    ++first;
  }
  if (argc - first != 2) {
    reportError(usageLine(argc, argv));
    return 1;
  }
  if (!refusedSetting.empty()) {
    reportError(refusedSetting);
    return 1;
  }
  std::string inputPath = argv[first];
  std::string matches;
  if (!platform::expandProjectPattern(inputPath, matches)) {
    reportError("srclist: several project files match " + inputPath + " (" + matches + "); name one");
    return 1;
  }
  // The project file's path as given, once: the entries after it are judged
  // from where each starts.
  const std::string refusedProject = refuseProjectFile(build, inputPath);
  if (!refusedProject.empty()) {
    reportError(refusedProject);
    return 1;
  }
  const std::string outputPath = argv[first + 1];
  const std::string projectDir = getDirName(inputPath);
  // A build reads every '\\' of the list as a folder's end, on every system;
  // so it is in the project file's path a build hands over (fw\fw.ppr, as a
  // Windows user types it), which names fw/fw.ppr here.
  std::string openPath = inputPath;
  if (build != Build::kAny && !platform::kHasDrives)
    for (char& c : openPath)
      if (c == '\\') c = '/';

  // Reads of 64 KiB rather than the runtime's default, which on Windows is
  // 512 bytes, a system call every ten lines or so.
  const std::size_t kReadBufferSize = 65536;
  const std::unique_ptr<char[]> readBuffer(new char[kReadBufferSize]);
  std::ifstream input;
  input.rdbuf()->pubsetbuf(readBuffer.get(), kReadBufferSize);
  if (!platform::openProjectFile(input, openPath)) {
    // A name that holds a backslash of its own (a\b.ppr, here a file of
    // one folder) is no path a build can use.
    std::ifstream literal;
    if (openPath != inputPath && platform::openProjectFile(literal, inputPath)) {
      reportError(refuseBackslash(build, inputPath));
      return 1;
    }
    reportError("Couldn't open file for reading: " + inputPath);
    return 1;
  }
  // Opening the list would empty the project file if both were one file.
  const bool toStandardOutput = outputPath == "-";
  if (!toStandardOutput && platform::isSameFile(openPath, outputPath)) {
    reportError("Input and output are the same file: " + outputPath);
    return 1;
  }

  // A build is told what the file lacks where it ends too soon: a tree, or
  // the section after it. Without --for, the one read message.
  std::string line;
  const auto nextLine = [&](const char* lacking) {
    if (build == Build::kAny) return getLineFromFile(input, line);
    if (readProjectLine(input, line)) return true;
    reportError(input.eof() ? "srclist: " + inputPath + lacking : "Couldn't read data from file");
    return false;
  };
  const char kNoTree[] =
      " holds no [Project tree] line, so it is no pspad project, or not one saved with its tree; name the right project file";
  const char kCutShort[] =
      " ends inside its [Project tree], with no section after it, so it is cut short; save the project again from pspad";

  // The list is opened, and so emptied, only once the first file is known to
  // be a project: swapped arguments or a mistyped name then lose nothing.
  do {
    if (!nextLine(kNoTree)) return 1;
  } while (line != kTreeHeader);

  std::ofstream listFile;
  std::streambuf* output = nullptr;
  if (toStandardOutput) {
    platform::prepareStandardOutput();
    output = std::cout.rdbuf();
  } else {
    platform::setListFileBuffering(listFile);
    listFile.open(outputPath, std::ios::out | std::ios::binary);
    if (!listFile.is_open()) {
      reportError("Couldn't open file for writing: " + outputPath);
      input.close();
      return 1;
    }
    output = listFile.rdbuf();
  }

  // The line after the header is the tree's root, not an entry.
  if (!nextLine(kCutShort)) return 1;

  std::string converted;
  // A build takes each source once: what it has listed, with '/' as '\\'
  // (one folder to Windows, and to the builds elsewhere).
  std::unordered_set<std::string> listed;
  std::string listedKey;
  std::string fullPath = projectDir + '\\';
  const std::size_t entryStart = fullPath.size();
  for (;;) {
    if (!nextLine(kCutShort)) return 1;
    std::size_t textStart = 0;
    const TreeLine kind = classifyTreeLine(line, textStart);
    if (kind == TreeLine::kEnd) break;
    if (kind == TreeLine::kInvalid) {
      reportError("Invalid pspad project file");
      return 1;
    }
    if (kind == TreeLine::kSkipped) continue;

    // Relative entries are joined to the project folder; full paths stand alone.
    const char* path = line.data() + textStart;
    std::size_t pathSize = line.size() - textStart;
    const bool isFullPath = isFullPathEntry(path, pathSize);
    if (!isFullPath) {
      fullPath.erase(entryStart);
      fullPath.append(path, pathSize);
      path = fullPath.data();
      pathSize = fullPath.size();
    }
    convertListLine(converted, path, pathSize);
    if (build != Build::kAny) {
      // Judged as the project file names it: the conversion makes some
      // characters others (a curly apostrophe a straight one, an o-slash an
      // o), and so another file's name.
      std::string refusal =
          refuseListedPath(build, path, pathSize, isFullPath ? 0 : entryStart, isFullPath, inputPath);
      if (refusal.empty() && isFullPath && path[1] == ':' && !platform::kHasDrives)
        refusal = refuseDrive(path, pathSize, inputPath);
      if (!refusal.empty()) {
        reportError(refusal);
        return 1;
      }
      listedKey.assign(converted.data(), pathSize);
      for (char& c : listedKey)
        if (c == '/') c = '\\';
      if (!listed.insert(listedKey).second) continue;
    }
    if (!writeListLine(*output, converted)) {
      reportError("Couldn't write data to file: " + outputPath);
      return 1;
    }
  }

  input.close();
  if (listFile.is_open()) listFile.close();
  if (listFile.fail()) {
    reportError("Couldn't write data to file: " + outputPath);
    return 1;
  }
  return 0;
}
