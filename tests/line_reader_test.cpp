#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform.h"
#include "srclist.h"
#include "test_files.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

struct ReaderCase {
  std::string name;
  std::string content;  // the file's bytes
  Lines lines;          // what comes back before the first failed read
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

std::string chars(std::size_t n, char c = 'x') { return std::string(n, c); }

// A line of `n` characters that changes every few bytes, so that a piece lost
// or repeated at a buffer boundary shows.
std::string longLine(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i / 7) % 26);
  return s;
}

std::vector<ReaderCase> readerCases() {
  std::vector<ReaderCase> cases = {
      {"EmptyFile", "", {}},
      {"LastLineEnded", "a\nb\n", {"a", "b"}},
      {"LastLineWithoutLineEndIsNotDelivered", "a\nb", {"a"}},
      {"OnlyAnUnendedLine", "abc", {}},
      {"EmptyLines", "\n\n", {"", ""}},
      {"CrLfEndsALine", "a\r\nb\r\n", {"a", "b"}},
      {"CrInsideALineStays", "a\rb\r\n\rc\n", {"a\rb", "\rc"}},
      {"FirstCrOfCrCrLfStays", "a\r\r\n", {"a\r"}},
      {"LoneCrAtEndOfLine", "a\r\n\r\r\n", {"a", "\r"}},
      {"NulIsData", "a\0b\n\0\n"s, {"a\0b"s, "\0"s}},
      {"HighBytesAreData", "\xff\xe9\x80.c\n", {"\xff\xe9\x80.c"}},
      // Ctrl-Z is where a Windows text stream ends.
      {"CtrlZEndsTheFile",
       "a\nb\x1a"
       "c\nd\n",
       {"a"}},
      {"CtrlZAtLineStart", "a\n\x1a\nb\n", {"a"}},
      {"CtrlZInALaterPiece", "a\n" + chars(1500) + "\x1a\n", {"a"}},
  };
  for (std::size_t n : {1022, 1023, 1024, 2046, 2047, 5000}) {
    const std::string s = longLine(n);
    const std::string len = std::to_string(n);
    cases.push_back({"Length" + len + "Lf", s + "\nnext\n", {s, "next"}});
    // The CR of CR LF may end one piece and its LF start the next.
    cases.push_back({"Length" + len + "CrLf", s + "\r\nnext\r\n", {s, "next"}});
    cases.push_back({"Length" + len + "Unended", "a\n" + s, {"a"}});
  }
  cases.push_back({"Length1023CrCrLf", longLine(1023) + "\r\r\n", {longLine(1023) + "\r"}});
  cases.push_back({"Length1022CrCrLf", longLine(1022) + "\r\r\n", {longLine(1022) + "\r"}});
  return cases;
}

class LineReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(LineReader, DeliversWholeLinesThenFailsOnce) {
  TempDir dir;
  const std::string path = dir.path("project.ppr");
  writeBytes(path, GetParam().content);

  std::ifstream in;
  ASSERT_TRUE(platform::openProjectFile(in, path));
  Lines got;
  std::string line;
  testing::internal::CaptureStderr();
  while (got.size() <= GetParam().lines.size() + 1 && getLineFromFile(in, line)) got.push_back(line);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(got, GetParam().lines);
  EXPECT_EQ(withoutLineEnd(err), "Couldn't read data from file");
  EXPECT_FALSE(in.good()) << "the stream stays failed";
}

INSTANTIATE_TEST_SUITE_P(Files, LineReader, testing::ValuesIn(readerCases()),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST(LineReaderReuse, EmptiesTheCallersStringFirst) {
  TempDir dir;
  const std::string path = dir.path("p");
  writeBytes(path, "\nab\n");
  std::ifstream in;
  ASSERT_TRUE(platform::openProjectFile(in, path));
  std::string line = "left over";
  ASSERT_TRUE(getLineFromFile(in, line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(getLineFromFile(in, line));
  EXPECT_EQ(line, "ab");
}

TEST(LineReaderReuse, ReadsNothingBeyondTheLineItReturns) {
  TempDir dir;
  const std::string path = dir.path("p");
  writeBytes(path, longLine(1023) + "\nrest\n");
  std::ifstream in;
  ASSERT_TRUE(platform::openProjectFile(in, path));
  std::string line;
  ASSERT_TRUE(getLineFromFile(in, line));
  EXPECT_EQ(line.size(), 1023u);
  // The LF after a full buffer is taken: the next character is the next line's.
  EXPECT_EQ(in.peek(), 'r');
}

}  // namespace
