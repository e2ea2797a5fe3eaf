#include <gtest/gtest.h>

#include "srclist.h"

namespace {

struct DirNameCase {
  const char* path;
  const char* dir;
};

class DirName : public testing::TestWithParam<DirNameCase> {};

TEST_P(DirName, IsEverythingBeforeTheLastSeparator) {
  EXPECT_EQ(getDirName(GetParam().path), GetParam().dir) << "path: " << GetParam().path;
}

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
                                         DirNameCase{"\\\\server\\share\\p.ppr", "\\\\server\\share"}));

}  // namespace
