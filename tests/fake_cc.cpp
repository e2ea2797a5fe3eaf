// A stand-in compiler for the example batch file's tests. It appends its
// arguments to the file that FAKE_CC_LOG names, one call a line, the
// arguments separated by tabs (no Windows path holds one), and fails when an
// argument contains the text of FAKE_CC_FAIL.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  }
  std::fputc('\n', log);
  std::fclose(log);
  return failing;
}
