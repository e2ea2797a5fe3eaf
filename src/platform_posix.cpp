// The native build: behaves as the Windows program does, byte for byte.
#include <sys/stat.h>

#include <csignal>

#include "cp1252_to_cp437.h"
#include "platform.h"

namespace platform {

const char kLineEnd[] = "\r\n";
const std::size_t kLineEndSize = sizeof kLineEnd - 1;
const bool kHasDrives = false;

bool openProjectFile(std::ifstream& in, const std::string& path) {
  // A folder opens here but not on Windows, and reading it would fail only
  // after the list had been emptied.
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  in.open(path, std::ios::in | std::ios::binary);
  return in.is_open();
}

void setListFileBuffering(std::ofstream&) {}

void convertToOem(const char* src, char* dst, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    dst[i] = static_cast<char>(kCp1252ToCp437[static_cast<unsigned char>(src[i])]);
}

void prepareStandardOutput() { std::signal(SIGPIPE, SIG_IGN); }

// The shell has expanded every pattern already.
bool expandProjectPattern(std::string&, std::string&) { return true; }

bool isSameFile(const std::string& first, const std::string& second) {
  struct stat a;
  struct stat b;
  return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace platform
