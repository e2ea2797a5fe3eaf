// A stand-in compiler for the example batch file's tests. It appends its
// arguments to the file that FAKE_CC_LOG names, one call a line, the
// arguments separated by tabs (no Windows path holds one), and fails when an
// argument contains the text of FAKE_CC_FAIL. An argument @FILE is logged,
// followed by each word of FILE marked "@>", as gcc reads a response file:
// blanks part words, quotes group them, and a backslash takes the next
// character as it is.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
  for (int i = 1; i < argc; ++i) {
    std::fprintf(log, "%s%s", i > 1 ? "\t" : "", argv[i]);
    if (fail && *fail && std::strstr(argv[i], fail)) failing = 1;
    if (argv[i][0] == '@')
      for (const std::string& word : responseFileWords(argv[i] + 1))
        std::fprintf(log, "\t@>%s", word.c_str());
  }
  std::fputc('\n', log);
  std::fclose(log);
  return failing;
}
