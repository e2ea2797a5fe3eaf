// The Windows program: the runtime's text-mode standard error and the system's
// code-page conversion, through KERNEL32 alone. USER32 would cost every start
// its load and, on Windows 10 and 11, GDI objects that are torn down at exit
// under a system-wide lock.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform.h"

// MinGW-w64's start-up code would expand wildcards in every argument (at
// -1), the list file's too: "srclist p.ppr *.c" would overwrite main.c. The
// project file's argument is expanded below instead.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

const char kLineEnd[] = "\n";
const std::size_t kLineEndSize = sizeof kLineEnd - 1;
const bool kHasDrives = true;

bool openProjectFile(std::ifstream& in, const std::string& path) {
  in.open(path, std::ios::in | std::ios::binary);
  return in.is_open();
}

void setListFileBuffering(std::ofstream& out) { out.rdbuf()->pubsetbuf(nullptr, 0); }

namespace {

// ANSI to UTF-16 to OEM, as CharToOemBuffA does, into exactly `size` bytes.
// False when the result would not have the length of the source.
bool convertThroughUtf16(const char* src, char* dst, std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) return false;
  const int count = static_cast<int>(size);
  // A byte never becomes more than one UTF-16 unit; most paths fit on the stack.
  wchar_t local[512];
  std::unique_ptr<wchar_t[]> heap;
  wchar_t* wide = local;
  if (size > sizeof local / sizeof local[0]) {
    heap.reset(new wchar_t[size]);
    wide = heap.get();
  }
  const int units = MultiByteToWideChar(CP_ACP, 0, src, count, wide, count);
  if (units <= 0) return false;
  const int bytes = WideCharToMultiByte(CP_OEMCP, 0, wide, units, dst, count, nullptr, nullptr);
  return bytes == count;
}

}  // namespace

std::string shownName(const char* ansi, std::size_t size) {
  // The console shows bytes in its output code page; a redirected standard
  // error is read in the OEM one, as the list is.
  UINT page = GetConsoleOutputCP();
  if (page == 0) page = GetOEMCP();
  std::string out;
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = static_cast<unsigned char>(ansi[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // One character of the ANSI page: a byte, or two in a double-byte page.
    const int length = (c >= 0x80 && IsDBCSLeadByte(c) && i + 1 < size) ? 2 : 1;
    wchar_t wide[2];
    const int units =
        c < 0x80 ? 0 : MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi + i, length, wide, 2);
    char text[16];
    int bytes = 0;
    // U+0080 to U+009F are controls, and so are the bytes that stand for them.
    if (units == 1 && (wide[0] < 0x80 || wide[0] > 0x9F) && wide[0] != 0xA0 && wide[0] != 0xAD) {
      BOOL lacking = FALSE;
      const bool utf8 = page == CP_UTF8;
      bytes = WideCharToMultiByte(page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, 1, text, sizeof text, nullptr,
                                  utf8 ? nullptr : &lacking);
      if (bytes <= 0 || lacking) {
        std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(wide[0]));
        bytes = static_cast<int>(std::strlen(text));
      }
    } else {
      bytes = std::snprintf(text, sizeof text, "<0x%02X>", c);
      if (length == 2)
        bytes += std::snprintf(text + bytes, sizeof text - static_cast<std::size_t>(bytes), "<0x%02X>",
                               static_cast<unsigned char>(ansi[i + 1]));
    }
    out.append(text, static_cast<std::size_t>(bytes));
    i += static_cast<std::size_t>(length);
  }
  return out;
}

void convertToOem(const char* src, char* dst, std::size_t size) {
  if (convertThroughUtf16(src, dst, size)) return;
  // Only a double-byte code page can change the length (a lead byte without
  // its trail byte, say). Convert byte by byte then, so that the line keeps
  // its length: ASCII as it is, any other byte that has no one-byte OEM form as "?".
  for (std::size_t i = 0; i < size; ++i) {
    if (!(src[i] & 0x80))
      dst[i] = src[i];
    else if (!convertThroughUtf16(src + i, dst + i, 1))
      dst[i] = '?';
  }
}

void prepareStandardOutput() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool expandProjectPattern(std::string& path, std::string& matches) {
  if (path.find_first_of("*?") == std::string::npos) return true;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  std::string match;
  int count = 0;
  matches.clear();
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;  // a folder x.ppr is no project
    match = found.cFileName;
    matches += (count++ ? " " : "") + match;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  if (count == 0) return true;
  if (count > 1) return false;
  // The match keeps the folder that the pattern names.
  const std::size_t folder = path.find_last_of("\\/:");
  path = (folder == std::string::npos ? std::string() : path.substr(0, folder + 1)) + match;
  return true;
}

namespace {

bool getFileId(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access rights asked: this only reads the file's identity.
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return ok;
}

}  // namespace

bool isSameFile(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  return getFileId(first, a) && getFileId(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace platform
