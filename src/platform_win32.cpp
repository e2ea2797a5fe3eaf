// The Windows program: the runtime's own text-mode streams and USER32's
// code-page conversion.
#include <windows.h>

#include "platform.h"

// MinGW-w64's start-up code expands wildcards in the arguments when this is -1.
extern "C" {
int _dowildcard = -1;
}

namespace platform {

const char kLineEnd[] = "\n";
const std::size_t kLineEndSize = sizeof kLineEnd - 1;

bool openProjectFile(std::ifstream& in, const std::string& path) {
  in.open(path);
  return in.is_open();
}

// The runtime has already folded CR LF and stopped at Ctrl-Z.
bool appendTextPiece(std::string& line, const char* piece, std::size_t size, bool) {
  line.append(piece, size);
  return true;
}

void convertToOem(const char* src, char* dst, std::size_t size) {
  CharToOemBuffA(src, dst, static_cast<DWORD>(size));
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
