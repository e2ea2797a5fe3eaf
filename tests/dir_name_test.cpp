/*
 * Checks getDirName against a table of paths, each with the exact directory text expected. That
 * text matters because runSrclist puts it, with a backslash, before every relative entry of the
 * list. Each row becomes a test of its own, named by nameOfPath from its path, so no path may
 * appear twice.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "srclist.h"

namespace {

struct DirNameCase {
  const char* path;
  const char* dir;
};

// A failure names the path, not the bytes of the case.
void PrintTo(const DirNameCase& c, std::ostream* os) { *os << '"' << c.path << "\" -> \"" << c.dir << '"'; }

// A test name that spells the path out: "C_bs_work_bs_proj_bs_board" for
// C:\work\proj\board.
std::string nameOfPath(const testing::TestParamInfo<DirNameCase>& info) {
  std::string name;
  for (const char* c = info.param.path; *c != '\0'; ++c) {
    // The ranges are spelled out because GoogleTest takes only ASCII letters, digits and
    // underscores in a name. Each separator gets its own word, which keeps "a/b\c" (a_sl_b_bs_c)
    // apart from "a\b/c" (a_bs_b_sl_c).
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))
      name += *c;
    else if (*c == '\\')
      name += "_bs_";
    else if (*c == '/')
      name += "_sl_";
    else if (*c == '.')
      name += "_dot_";
    else if (*c == ':')
      name += "_colon_";
    else
      name += "_x_";
  }
  // The row with the empty path needs this, as GoogleTest rejects an empty name.
  return name.empty() ? "empty" : name;
}

class DirName : public testing::TestWithParam<DirNameCase> {};

TEST_P(DirName, IsEverythingBeforeTheLastSeparator) {
  EXPECT_EQ(getDirName(GetParam().path), GetParam().dir) << "path: " << GetParam().path;
}

// The scan runs from the end down to index 1 and cuts at the first separator it meets, removing
// just that one: "a\\b" is cut at index 2 and keeps "a\".
INSTANTIATE_TEST_SUITE_P(Paths, DirName,
                         testing::Values(DirNameCase{"C:\\work\\proj\\board", "C:\\work\\proj"},
                                         DirNameCase{"C:\\board", "C:"}, DirNameCase{"board", "."},
                                         DirNameCase{"", "."}, DirNameCase{"b", "."}, DirNameCase{"\\", "."},
                                         // A leading backslash is never the separator.
                                         DirNameCase{"\\board", "."}, DirNameCase{"\\\\", "\\"},
                                         DirNameCase{"dir\\", "dir"}, DirNameCase{"a\\\\b", "a\\"},
                                         // A forward slash separates too, alone or mixed.
                                         DirNameCase{"examples/board.ppr", "examples"},
                                         DirNameCase{"../fw/board.ppr", "../fw"}, DirNameCase{"a/b/c", "a/b"},
                                         DirNameCase{"a/b\\c", "a/b"}, DirNameCase{"a\\b/c", "a\\b"},
                                         DirNameCase{"C:/board", "C:"}, DirNameCase{"/board", "."},
                                         DirNameCase{"/", "."}, DirNameCase{"//", "/"},
                                         DirNameCase{"dir/", "dir"}, DirNameCase{"a//b", "a/"},
                                         DirNameCase{"/home/u/p.ppr", "/home/u"},
                                         // A drive colon is an ordinary character.
                                         DirNameCase{"C:board", "."},
                                         DirNameCase{"\\\\server\\share\\p.ppr", "\\\\server\\share"}),
                         nameOfPath);

}  // namespace
