// The native build: behaves as the Windows program does, byte for byte.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {

// Code page 1252's characters at 0x80 to 0x9F; 0 where it has none. From
// 0xA0 on, its characters are Unicode's of the same number.
const unsigned short kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Whether the locale the user runs in writes UTF-8, as the C library would
// read it from the environment (LC_ALL, then LC_CTYPE, then LANG).
bool localeIsUtf8() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    value = std::getenv(name);
    if (value != nullptr && *value != '\0') break;
  }
  if (value == nullptr) return false;
  const char* codeset = std::strchr(value, '.');
  if (codeset == nullptr) return false;
  std::string name;
  for (const char* c = codeset + 1; *c != '\0' && *c != '@'; ++c)
    if (*c != '-') name += static_cast<char>(*c | 0x20);
  return name == "utf8";
}

void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

std::string shownName(const char* ansi, std::size_t size) {
  const bool utf8 = localeIsUtf8();
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(ansi[i]);
    // The no-break blank and the soft hyphen look like a blank and nothing.
    const unsigned code = c < 0x80 ? c : c < 0xA0 ? kCp1252High[c - 0x80] : (c == 0xA0 || c == 0xAD) ? 0 : c;
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && code != 0 && utf8) {
      appendUtf8(out, code);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<0x%02X>", c);
      out += hex;
    }
  }
  return out;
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
