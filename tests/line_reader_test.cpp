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
      {"CtrlZJustBeforeTheLineEnd", "a\nb\x1a\nc\n", {"a"}},
      {"CtrlZAfterACr", "a\nb\r\x1a\n", {"a"}},
  };
  // A line of any length comes back whole, and the next on its own; this
  // one is longer than the run's 64 KiB read buffer.
  const std::string s = longLine(70000);
  cases.push_back({"LongLineLf", s + "\nnext\n", {s, "next"}});
  cases.push_back({"LongLineCrLf", s + "\r\nnext\r\n", {s, "next"}});
  cases.push_back({"LongLineUnended", "a\n" + s, {"a"}});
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

}  // namespace
