// What the walk makes of each line of the tree section, as a table.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "srclist.h"

namespace {

using namespace std::string_literals;

struct TreeLineCase {
  const char* name;
  // A std::string, so a row can hold a NUL byte.
  std::string line;
  TreeLine kind;
  std::size_t textStart;  // for a source: where its path starts
};

// gtest finds this by argument-dependent lookup and shows the row's name when a case fails.
void PrintTo(const TreeLineCase& c, std::ostream* os) { *os << c.name; }

class TreeLines : public testing::TestWithParam<TreeLineCase> {};

TEST_P(TreeLines, AreClassifiedByTheirFirstCharactersAndExtension) {
  // No row expects 99, so a source line that leaves the offset unset fails below.
  std::size_t textStart = 99;
  EXPECT_EQ(static_cast<int>(classifyTreeLine(GetParam().line, textStart)),
            static_cast<int>(GetParam().kind));
  // The offset is not checked for other kinds; their 0 is a filler.
  if (GetParam().kind == TreeLine::kSource) {
    EXPECT_EQ(textStart, GetParam().textStart);
  }
}

const TreeLine kSkip = TreeLine::kSkipped;
const TreeLine kSource = TreeLine::kSource;
const TreeLine kEnd = TreeLine::kEnd;
const TreeLine kInvalid = TreeLine::kInvalid;

// Tabs are skipped before the text but blanks are part of it: "\t\tMAIN.C" starts at 2, "\t  a.c"
// at 1. A bracket ends the section only as the very first character, and a plus or minus marks a
// skipped line only right after the tabs. The s suffix keeps the bytes after the NUL; without it
// the row would be just "\ta". The lambda makes row names part of the test names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, TreeLines,
    testing::Values(
        TreeLineCase{"Empty", "", kSkip, 0}, TreeLineCase{"Section", "[Open project files]", kEnd, 0},
        TreeLineCase{"BracketAlone", "[", kEnd, 0},
        TreeLineCase{"BracketAfterATabIsAnEntry", "\t[x].c", kSource, 1},
        TreeLineCase{"OneTab", "\t", kInvalid, 0}, TreeLineCase{"ThreeTabs", "\t\t\t", kInvalid, 0},
        TreeLineCase{"C", "\tmain.c", kSource, 1}, TreeLineCase{"UpperCaseC", "\t\tMAIN.C", kSource, 2},
        TreeLineCase{"S", "s.s", kSource, 0}, TreeLineCase{"UpperCaseS", "\tstart.S", kSource, 1},
        TreeLineCase{"Asm", "\tv.asm", kSource, 1}, TreeLineCase{"MixedCaseAsm", "\tv.aSm", kSource, 1},
        TreeLineCase{"DotCAlone", "\t.c", kSource, 1},
        TreeLineCase{"BlanksBelongToTheText", "\t  a.c", kSource, 1},
        TreeLineCase{"PlusFolder", "\t+drivers", kSkip, 0}, TreeLineCase{"MinusFolder", "\t-lib", kSkip, 0},
        TreeLineCase{"PlusBeforeASource", "\t+a.c", kSkip, 0},
        TreeLineCase{"MinusBeforeASource", "\t\t-b.s", kSkip, 0},
        TreeLineCase{"PlusAfterABlank", "\t +a.c", kSource, 1}, TreeLineCase{"Header", "\tboard.h", kSkip, 0},
        TreeLineCase{"Cpp", "\tversion.cpp", kSkip, 0}, TreeLineCase{"TrailingBlank", "\ta.c ", kSkip, 0},
        TreeLineCase{"NoDot", "\treadme", kSkip, 0}, TreeLineCase{"DotLast", "\ta.", kSkip, 0},
        TreeLineCase{"DotInAFolderOnly", "\tlib.old\\readme", kSkip, 0},
        TreeLineCase{"TwoLetters", "\tx.as", kSkip, 0}, TreeLineCase{"FourLetters", "\tx.asmx", kSkip, 0},
        TreeLineCase{"NulIsData", "\ta\0b.c"s, kSource, 1},
        TreeLineCase{"HighBytes", "\t\xc4.S", kSource, 1}),
    [](const testing::TestParamInfo<TreeLineCase>& info) { return std::string(info.param.name); });

}  // namespace
