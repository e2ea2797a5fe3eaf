// Which list lines go through the conversion: isAscii, eight bytes at a time
// and then the tail, decides, and a high byte it misses is written
// unconverted. Walked here at every position of short lines, alone and
// through the whole run.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "srclist.h"
#include "test_files.h"

namespace {

std::string convert(const std::string& ansi) {
  std::string oem(ansi.size(), '\0');
  platform::convertToOem(ansi.data(), &oem[0], ansi.size());
  return oem;
}

TEST(IsAscii, FindsOneHighByteAtEveryPositionOfEveryWordAndTail) {
  for (std::size_t length = 1; length <= 20; ++length) {
    const std::string ascii(length, '\x7f');
    EXPECT_TRUE(isAscii(ascii.data(), ascii.size())) << length;
    for (std::size_t pos = 0; pos < length; ++pos) {
      for (int byte = 0x80; byte < 0x100; ++byte) {
        std::string line = ascii;
        line[pos] = static_cast<char>(byte);
        ASSERT_FALSE(isAscii(line.data(), line.size()))
            << "length " << length << ", byte " << byte << " at " << pos;
      }
    }
  }
  EXPECT_TRUE(isAscii("", 0));
  // Only the size counts: a high byte after it is not the line's.
  EXPECT_TRUE(isAscii("abcdefgh\x81", 8));
}

// The run's list, each line converted where it holds a high byte: entries of
// 1 to 20 bytes with one such byte at each position, after the 2 of ".\".
TEST(IsAscii, DecidesWhatTheRunConverts) {
  std::string tree = "[Project tree]\nroot\n";
  std::string expected;
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t pos = 0; pos < length; ++pos) {
      for (const char byte : {'\x81', '\xfc', '\xe9'}) {
        std::string entry(length, 'a');
        entry[pos] = byte;
        entry += ".c";
        tree += "\t" + entry + "\n";
        expected += convert(".\\" + entry) + "\r\n";
      }
    }
  }
  tree += "[End]\n";
  TempDir dir;
  const std::string project = dir.path("board.ppr");
  writeBytes(project, tree);
  std::string projectArg = project;
  std::string listArg = dir.path("out.lst");
  char program[] = "srclist";
  char* argv[] = {program, projectArg.data(), listArg.data(), nullptr};
  ASSERT_EQ(runSrclist(3, argv), 0);
  // The project's folder, then the lines as converted.
  const std::string list = readBytes(listArg);
  std::string withoutFolder;
  const std::string folder = project.substr(0, project.find_last_of("\\/"));
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = list.find("\r\n", start) + 2;
    ASSERT_EQ(list.compare(start, folder.size(), folder), 0) << list.substr(start, end - start);
    withoutFolder += "." + list.substr(start + folder.size(), end - start - folder.size());
    start = end;
  }
  EXPECT_EQ(withoutFolder, expected);
}

}  // namespace
