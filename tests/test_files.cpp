/*
 * Gives a test its own folder on disk and moves raw bytes to and from files, with no newline
 * translation. The constructor creates the folder, path() builds names inside it, and the
 * destructor deletes it with its contents.
 */
#include "test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "srclist-test-";
  name += info ? info->name() : "x";
  // Parameterized test names contain a slash, which would otherwise nest folders.
  for (char& c : name)
    if (c == '/') c = '_';
  // Two runs at once (ctest -j, or two builds) never share a folder.
  name += "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  const fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  root = dir.string();
}

TempDir::~TempDir() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

std::string TempDir::path(const std::string& name) const { return (fs::path(root) / name).string(); }

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed ASSERT returns from this function only; the calling test continues.
  ASSERT_TRUE(out.good()) << path;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string withoutLineEnd(std::string text) {
  // LF goes first, so "a\r\n" becomes "a".
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}
