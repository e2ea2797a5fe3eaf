// A stand-in for the GNU Arm toolchain in the example's Windows tests: Debian
// has no Windows build of it. It appends its arguments to the file that
// FAKE_CC_LOG names, one call a line, the arguments separated by tabs (no
// Windows path holds one), and fails when an argument contains the text of
// FAKE_CC_FAIL. An argument @FILE is logged, followed by each word of FILE
// marked "@>", as gcc reads a response file: blanks part words, quotes group
// them, and a backslash takes the next character as it is.
//
// It writes what each tool would, so that make can follow a build:
//   -c -o OBJECT SOURCE   the object, and with -MMD the dependency file beside
//                         it (OBJECT's name with .d for its suffix), naming the
//                         headers that SOURCE includes with "..." as gcc does,
//                         with -MP a target for each; a line "#error" in SOURCE
//                         fails as gcc does, naming SOURCE:LINE:; when SOURCE
//                         is FAKE_CC_HOLD_ON, it first writes FILE.held, FILE
//                         being what FAKE_CC_HOLD names, and waits while FILE
//                         is there (a compile that another make overtakes)
//   -o IMAGE ...          a link: every object of the command line and its
//                         response files must exist, and none may come twice
//                         (the linker's "multiple definition"); writes IMAGE, and the map
//                         of -Wl,-Map=MAP (or -Xlinker -Map=MAP) with a line "LOAD OBJECT" for each
//   -O ihex IN OUT        objcopy: OUT from IN
//   anything else         size: a line of figures
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool readFile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  text.clear();
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return true;
}

bool writeFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

// The folder part of a path as given, with its separator: gcc joins an
// included name to it as it stands.
std::string folderOf(const std::string& path) {
  const size_t end = path.find_last_of("/\\");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// The files that #include "..." lines of PATH name, and theirs, in the order
// found, each once.
void includedBy(const std::string& path, std::vector<std::string>& headers) {
  std::string text;
  if (!readFile(path, text)) return;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, 10, "#include \"") != 0) continue;
    const size_t close = line.find('"', 10);
    if (close == std::string::npos) continue;
    const std::string header = folderOf(path) + line.substr(10, close - 10);
    bool known = false;
    for (const std::string& h : headers) known = known || h == header;
    std::string ignored;
    if (known || !readFile(header, ignored)) continue;
    headers.push_back(header);
    includedBy(header, headers);
  }
}

int compile(const std::string& source, const std::string& object, bool dependencies, bool phonies) {
  std::string text;
  if (!readFile(source, text)) {
    std::fprintf(stderr, "fake_cc: %s: No such file or directory\n", source.c_str());
    return 1;
  }
  size_t line = 1;
  for (size_t at = 0; at < text.size(); ++line) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, 6, "#error") == 0) {
      std::fprintf(stderr, "%s:%zu:2: error: %s\n", source.c_str(), line, text.substr(at, end - at).c_str());
      return 1;
    }
    at = end + 1;
  }
  const char* hold = std::getenv("FAKE_CC_HOLD");
  const char* holdOn = std::getenv("FAKE_CC_HOLD_ON");
  if (hold && holdOn && source == holdOn) {
    writeFile(std::string(hold) + ".held", "");
    for (std::string ignored; readFile(hold, ignored);) {
#ifdef _WIN32
      Sleep(50);
#else
      usleep(50000);
#endif
    }
  }
  if (!writeFile(object, "object of " + source + "\n")) return 1;
  if (!dependencies) return 0;
  std::vector<std::string> headers;
  includedBy(source, headers);
  std::string rule = object + ": " + source;
  for (const std::string& h : headers) rule += " " + h;
  rule += "\n";
  if (phonies)
    for (const std::string& h : headers) rule += "\n" + h + ":\n";
  const size_t dot = object.find_last_of('.');
  return writeFile(object.substr(0, dot) + ".d", rule) ? 0 : 1;
}

int link(const std::vector<std::string>& objects, const std::string& image, const std::string& map) {
  std::string mapText;
  for (size_t i = 0; i < objects.size(); ++i) {
    const std::string& object = objects[i];
    for (size_t j = 0; j < i; ++j)
      if (objects[j] == object) {
        std::fprintf(stderr, "fake_cc: %s given twice: multiple definition of its symbols\n", object.c_str());
        return 1;
      }
    std::string ignored;
    if (!readFile(object, ignored)) {
      std::fprintf(stderr, "fake_cc: cannot find %s: No such file or directory\n", object.c_str());
      return 1;
    }
    mapText += "LOAD " + object + "\n";
  }
  if (!writeFile(image, "image\n")) return 1;
  return map.empty() || writeFile(map, mapText) ? 0 : 1;
}

std::vector<std::string> responseFileWords(const char* path) {
  std::vector<std::string> words;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return {"<cannot read " + std::string(path) + ">"};
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\\') {
      const int next = std::fgetc(file);
      if (next != EOF) word += static_cast<char>(next);
      inWord = true;
    } else if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += static_cast<char>(c);
    } else if (c == '"' || c == '\'') {
      quote = static_cast<char>(c);
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += static_cast<char>(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  std::fclose(file);
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  const char* logPath = std::getenv("FAKE_CC_LOG");
  const char* fail = std::getenv("FAKE_CC_FAIL");
  std::FILE* log = logPath ? std::fopen(logPath, "ab") : nullptr;
  if (!log) {
    std::fprintf(stderr, "fake_cc: FAKE_CC_LOG names no file to write\n");
    return 2;
  }
  int failing = 0;
  std::vector<std::string> args, objects;
  for (int i = 1; i < argc; ++i) {
    std::fprintf(log, "%s%s", i > 1 ? "\t" : "", argv[i]);
    if (fail && *fail && std::strstr(argv[i], fail)) failing = 1;
    args.push_back(argv[i]);
    if (argv[i][0] == '@')
      for (const std::string& word : responseFileWords(argv[i] + 1)) {
        std::fprintf(log, "\t@>%s", word.c_str());
        objects.push_back(word);
      }
  }
  std::fputc('\n', log);
  std::fclose(log);
  if (failing) return 1;

  std::string output, map;
  bool compiling = false, dependencies = false, phonies = false, objcopy = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" && i + 1 < args.size())
      output = args[++i];
    else if (a == "-c")
      compiling = true;
    else if (a == "-MMD")
      dependencies = true;
    else if (a == "-MP")
      phonies = true;
    else if (a == "-O")
      objcopy = true;
    else if (a.compare(0, 9, "-Wl,-Map=") == 0)
      map = a.substr(9);
    else if (a == "-Xlinker" && i + 1 < args.size() && args[i + 1].compare(0, 5, "-Map=") == 0)
      map = args[++i].substr(5);
    else if (a.size() > 2 && a.compare(a.size() - 2, 2, ".o") == 0)
      objects.push_back(a);
  }
  if (objcopy) {
    std::string image;
    if (args.size() < 2 || !readFile(args[args.size() - 2], image)) return 1;
    return writeFile(args.back(), image) ? 0 : 1;
  }
  if (compiling) return output.empty() ? 1 : compile(args.back(), output, dependencies, phonies);
  if (!output.empty()) return link(objects, output, map);
  std::printf(
      "   text\t   data\t    bss\t    dec\t    hex\tfilename\n      0\t      0\t      0\t      0\t      "
      "0\t%s\n",
      args.empty() ? "" : args.back().c_str());
  return 0;
}
