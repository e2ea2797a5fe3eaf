// Runs the whole tool on arbitrary bytes as the project file and checks what
// must hold for every input: status 0 or 1, one message line exactly when the
// status is 1, a list whose every line ends in CR LF, no list at all without a
// tree, and the project file left as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "srclist.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "srclist fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

size_t count(const std::string& s, char c) {
  size_t n = 0;
  for (char x : s) n += (x == c);
  return n;
}

struct Paths {
  std::string dir, project, list, err;
};

const Paths& paths() {
  static const Paths p = [] {
    char dir[] = "/tmp/srclist-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    const std::string d = dir;
    // A backslash in the name gives the run a project folder to join.
    return Paths{d, d + "/proj\\board.ppr", d + "/sources.lst", d + "/stderr"};
  }();
  return p;
}

void removeFiles() {
  const Paths& p = paths();
  for (const std::string* file : {&p.project, &p.list, &p.err}) std::remove(file->c_str());
  rmdir(p.dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool cleanUp = std::atexit(removeFiles) == 0;
  (void)cleanUp;
  const Paths& p = paths();
  writeFile(p.project, data, size);
  std::remove(p.list.c_str());

  std::fflush(stderr);
  const int savedErr = dup(2);
  const int errFile = open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(errFile, 2);
  close(errFile);
  std::string project = p.project;
  std::string list = p.list;
  char program[] = "srclist";
  char* argv[] = {program, project.data(), list.data(), nullptr};
  const int status = runSrclist(3, argv);
  std::fflush(stderr);
  dup2(savedErr, 2);
  close(savedErr);

  const std::string err = readFile(p.err);
  const std::string listed = readFile(p.list);
  const std::string input(reinterpret_cast<const char*>(data), size);

  if (status != 0 && status != 1) fail("status is neither 0 nor 1", std::to_string(status));
  if (status == 0 && !err.empty()) fail("a message on success", err);
  if (status == 1 && (count(err, '\n') != 1 || err.size() < 2 || err.compare(err.size() - 2, 2, "\r\n") != 0))
    fail("a failure without exactly one CR LF message line", err);
  if (!listed.empty() && listed.back() != '\n') fail("the list ends inside a line", listed);
  for (size_t i = 0; i < listed.size(); ++i)
    if (listed[i] == '\n' && (i == 0 || listed[i - 1] != '\r')) fail("a list line without CR LF", listed);
  if (count(listed, '\n') > count(input, '\n')) fail("more list lines than project lines", listed);
  if (readFile(p.project) != input) fail("the project file changed", "");
  // The list is opened only after the header: without one, it is never made.
  if (input.find("[Project tree]") == std::string::npos && access(p.list.c_str(), F_OK) == 0)
    fail("a list file without a tree", "");
  return 0;
}
