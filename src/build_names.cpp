// What each build can take in a file name, in one place: srclist.mk,
// build.bat and the CMake package ask srclist (--for=BUILD), and none of them
// has rules of its own.
#include "build_names.h"

#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// No Windows file name holds these, so no real source is named with one; ':'
// only after a drive letter, as in C:\lib\x.c.
bool noWindowsName(const char* listed, std::size_t at, bool fullPath) {
  const char c = listed[at];
  if (c == ':') return !(fullPath && at == 1 && isLetter(static_cast<unsigned char>(listed[0])));
  return std::strchr("\"*<>?|", c) != nullptr;
}

// make splits, expands or matches names at nearly every other character, and
// the fragment's recipes hand names unquoted to sh or cmd.exe: it takes
// letters, digits and these, which mean nothing to any of them.
bool makeTakes(unsigned char c) {
  return isLetter(c) || (c >= '0' && c <= '9') || (c != 0 && std::strchr("_-.+~@/\\:", c) != nullptr);
}

// build.bat quotes every name, but cmd.exe expands a '%' even in a name it
// was given in a variable (Wine's does, in a name like x%PATH%.c; it then
// names another file).
bool batchTakes(unsigned char c) { return c != '%'; }

// CMake's lists split at ';' and hold together what stands between '[' and
// ']', and its Makefiles generator passes a name's $(x) on to make, which
// expands it.
bool cmakeTakes(unsigned char c) { return c != ';' && c != '[' && c != ']' && c != '$'; }

const char* buildName(Build build) {
  switch (build) {
    case Build::kMake:
      return "make";
    case Build::kBatch:
      return "build.bat";
    case Build::kCMake:
      return "CMake";
    case Build::kAny:
      break;
  }
  return "a build";
}

// The path as a message shows it, as its user knows it: a terminal must
// not take a byte of a name for a control sequence.
std::string shown(const char* text, std::size_t size) { return platform::shownName(text, size); }

std::string character(unsigned char c) {
  char text[48];
  if (isControl(c))
    std::snprintf(text, sizeof text, "the control character 0x%02X", c);
  else if (c >= 0x80)
    std::snprintf(text, sizeof text, "the byte 0x%02X, outside ASCII", c);
  else if (c == '\'')
    std::snprintf(text, sizeof text, "\"'\"");
  else
    std::snprintf(text, sizeof text, "'%c'", c);
  return text;
}

const char kRelativePaths[] = "save the project with relative paths (pspad's project settings)";

// The refusal of `what` (the entry, the project file) for the byte `c`,
// with the remedy that works where the byte stands.
std::string holding(const std::string& what, unsigned char c, Build build, const char* remedy = "rename it") {
  return what + " holds " + character(c) + ", which " + buildName(build) + " cannot take in a file name; " +
         remedy;
}

// Whether the byte at `at` stands in a folder of the path, not in its last name.
bool inFolder(const char* path, std::size_t at, std::size_t size) {
  for (std::size_t i = at; i < size; ++i)
    if (path[i] == '\\' || path[i] == '/') return true;
  return false;
}

// The first byte of the path from `from` on that `build` cannot take, or
// `size` when there is none.
std::size_t firstRefused(Build build, const char* listed, std::size_t from, std::size_t size, bool fullPath) {
  for (std::size_t i = from; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(listed[i]);
    if (isControl(c) || noWindowsName(listed, i, fullPath)) return i;
    // No build converts the OEM list back: make and CMake take its bytes for
    // other text, and build.bat's response file reaches the linker in the
    // wrong code page, though cmd.exe compiles the source by its right name.
    if (c >= 0x80) return i;
    if (build == Build::kMake && !makeTakes(c)) return i;
    if (build == Build::kBatch && !batchTakes(c)) return i;
    if (build == Build::kCMake && !cmakeTakes(c)) return i;
  }
  return size;
}

// The refusal of a path (the project file's, a setting's) whose first
// character a tool takes for something else: make's ~ for a home folder,
// and for the compiler, the linker and objcopy - for an option and @ for a
// response file (a list line, an object or an image starts as it does).
// Empty when it starts otherwise.
std::string refuseStart(Build build, const std::string& what, const std::string& path,
                        const std::string& remedy) {
  if (path.empty() || build == Build::kCMake) return std::string();
  if (build == Build::kMake && path[0] == '~')
    return what + " starts with '~', which make takes for a home folder; " + remedy;
  if (path[0] == '-' || path[0] == '@')
    return what + " starts with '" + path[0] + "', which gcc takes for " +
           (path[0] == '-' ? "an option" : "a response file") + "; " + remedy;
  return std::string();
}

}  // namespace

bool parseBuildOption(const std::string& option, Build& build) {
  if (option == "--for=make")
    build = Build::kMake;
  else if (option == "--for=batch")
    build = Build::kBatch;
  else if (option == "--for=cmake")
    build = Build::kCMake;
  else
    return false;
  return true;
}

std::string refuseListedPath(Build build, const char* listed, std::size_t size, std::size_t entryStart,
                             bool fullPath, const std::string& projectFile) {
  if (build == Build::kAny) return std::string();
  const std::string entry = "srclist: the entry '" + shown(listed, size) + "' of " + projectFile;
  if (entryStart < size && listed[entryStart] == ' ')
    return entry +
           " starts with blanks: a project tree is indented with tabs, and blanks belong to the name; indent it with tabs";
  // A relative entry is judged from where it starts: the project file's
  // folder before it has been judged as the project file's.
  const std::size_t from = fullPath ? 0 : entryStart;
  // make drops a leading ./ from a name, then takes ~ at its start for a
  // home folder: ./~root/x.c is /root/x.c to it.
  if (build == Build::kMake && from < size && listed[from] == '~')
    return entry + " starts with '~', which make takes for a home folder; rename it";
  if (build == Build::kMake && std::memchr(listed + from, ' ', size - from) != nullptr)
    return entry + " has a blank in its name, and make cannot take blanks in file names; " +
           (fullPath ? kRelativePaths : "rename it");
  // A full path's folders are often not the user's to rename (an account's
  // own folder under C:\Users): saved relative to the project, the entry
  // starts below them.
  const std::size_t at = firstRefused(build, listed, from, size, fullPath);
  if (at == size) return std::string();
  return holding(entry, static_cast<unsigned char>(listed[at]), build,
                 fullPath && inFolder(listed, at, size) ? kRelativePaths : "rename it");
}

std::string refuseDrive(const char* listed, std::size_t size, const std::string& projectFile) {
  return "srclist: the entry '" + shown(listed, size) + "' of " + projectFile +
         " names a drive, which this system has not; save the project with relative paths (pspad's project settings)";
}

std::string refuseProjectFile(Build build, const std::string& path) {
  if (build == Build::kAny) return std::string();
  const std::string file = "srclist: the project file '" + shown(path.data(), path.size()) + "'";
  if (build == Build::kMake && path.find(' ') != std::string::npos)
    return file +
           " has a blank in its name or folder, and make cannot take blanks in file names; rename it, or build from its folder";
  const std::string start = refuseStart(build, file, path, "name it ./" + shown(path.data(), path.size()));
  if (!start.empty()) return start;
  // A drive's colon, as in C:\work\fan\fan.ppr, is the path's own.
  const std::size_t at = firstRefused(build, path.data(), 0, path.size(), true);
  if (at == path.size()) return std::string();
  return holding(
      file, static_cast<unsigned char>(path[at]), build,
      inFolder(path.data(), at, path.size()) ? "rename its folder, or build from its folder" : "rename it");
}

std::string refuseBackslash(Build build, const std::string& path) {
  return holding("srclist: the project file '" + shown(path.data(), path.size()) + "'", '\\', build);
}

std::string refuseSetting(Build build, const std::string& nameAndPath) {
  const std::size_t equals = nameAndPath.find('=');
  const std::string name = nameAndPath.substr(0, equals);
  const std::string path = equals == std::string::npos ? std::string() : nameAndPath.substr(equals + 1);
  const std::string setting =
      "srclist: " + shown(name.data(), name.size()) + " '" + shown(path.data(), path.size()) + "'";
  if (path.empty()) return setting + " names no path; name one, or leave the setting out";
  if (build == Build::kMake && path.find(' ') != std::string::npos)
    return setting + " has a blank, and make cannot take blanks in file names; name another";
  const std::string start = refuseStart(build, setting, path, "name it ./" + shown(path.data(), path.size()));
  if (!start.empty()) return start;
  const std::size_t at = firstRefused(build, path.data(), 0, path.size(), true);
  if (at != path.size()) return holding(setting, static_cast<unsigned char>(path[at]), build, "name another");
  if (!platform::kHasDrives && path.size() > 1 && path[1] == ':')
    return setting + " names a drive, which this system has not; name another";
  return std::string();
}
