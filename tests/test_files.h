// Small helpers for tests that need real files.
#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed by the destructor.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const;
  std::string root;
};

void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);

// A message captured from standard error, without its line end (CR LF on the
// wire; the capture may fold it to LF on Windows).
std::string withoutLineEnd(std::string text);
