// Which listed paths each build takes, and what the refusal says, as a table.
#include "build_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

// One row of the table below. It is an aggregate filled by position, so the order of the fields is
// the order of the values in each row: a field added or moved here means changing the rows too.
struct NameCase {
  // Becomes the last part of the generated test's name, as in
  // "Table/BuildNames.AreTakenOrRefusedByName/drive_letter". GoogleTest needs it to be unique
  // within the table and made of letters, digits and underscores.
  const char* name;
  Build build;
  std::string listed;   // as the project file holds it (0x81, 0x8D, 0x8F, 0x90, 0x9D are no
                        // character of code page 1252, so every terminal is shown <0x81>)
  bool fullPath;        // the entry is the whole path; else it starts after ".\"
  // Compared with the whole return value, so a row spells the message out from "srclist:" to its
  // last word, and a change of wording in a refusal must be made here as well.
  std::string refused;  // what follows "srclist: the entry '...' of b.ppr", or empty: taken
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same one
// as NameCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// Shares its name with the plain TESTs further down without clashing: the instantiation's prefix
// makes this suite "Table/BuildNames", while theirs is "BuildNames".
class BuildNames : public testing::TestWithParam<NameCase> {};

// Runs once for each row. Paths go in as pointer and length, so the row with a NUL inside reaches
// the function whole instead of ending at that byte.
TEST_P(BuildNames, AreTakenOrRefusedByName) {
  const NameCase& c = GetParam();
  const std::string message =
      refuseListedPath(c.build, c.listed.data(), c.listed.size(), c.fullPath ? 0 : 2, c.fullPath, "b.ppr");
  // An empty message is the sign that a path is taken, so a wrongly refused row fails with the
  // text of its refusal in the output.
  if (c.refused.empty()) {
    EXPECT_EQ(message, "");
  } else {
    EXPECT_EQ(message, c.refused);
  }
}

const Build kMake = Build::kMake;
const Build kBatch = Build::kBatch;
const Build kCMake = Build::kCMake;
// The ending that make's refusals share when renaming is the remedy. It names make, so rows for
// build.bat and CMake spell out their own ending, as do make's rows with another remedy.
const std::string kRename = ", which make cannot take in a file name; rename it";

// In a new row, mind the hex escapes: \x takes all the hex digits that follow it. "\x81ro.c" is
// fine because "r" is none, but a name going on with a digit or a to f needs its literal split in
// two after the escape. A row with a NUL needs the s suffix, or the string ends there.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildNames,
    testing::Values(
        // What every build takes.
        NameCase{"plain", kMake, ".\\src\\drivers\\adc_v2-1.c", false, ""},
        NameCase{"make_takes_plus_tilde_at", kMake, ".\\a+b~c@d.c", false, ""},
        NameCase{
            "tilde_at_the_start", kMake, ".\\~root\\..\\h.c", false,
            "srclist: the entry '.\\~root\\..\\h.c' of b.ppr starts with '~', which make takes for a home folder; rename it"},
        NameCase{"batch_takes_a_tilde_at_the_start", kBatch, ".\\~old\\x.c", false, ""},
        NameCase{"drive_letter", kMake, "C:\\lib\\crc.c", true, ""},
        NameCase{"share", kMake, "\\\\server\\share\\crc.c", true, ""},
        NameCase{"forward_slashes", kMake, "C:/lib/x.c", true, ""},
        // make hands names unquoted to a shell: anything that means something there is refused.
        NameCase{"ampersand", kMake, ".\\a&b.c", false,
                 "srclist: the entry '.\\a&b.c' of b.ppr holds '&'" + kRename},
        NameCase{"backtick", kMake, ".\\`>x`.c", false,
                 "srclist: the entry '.\\`>x`.c' of b.ppr holds '`'" + kRename},
        NameCase{"comma", kMake, ".\\uart,v2.c", false,
                 "srclist: the entry '.\\uart,v2.c' of b.ppr holds ','" + kRename},
        NameCase{"dollar", kMake, ".\\$(x).c", false,
                 "srclist: the entry '.\\$(x).c' of b.ppr holds '$'" + kRename},
        NameCase{"apostrophe", kMake, ".\\bob's.c", false,
                 "srclist: the entry '.\\bob's.c' of b.ppr holds \"'\"" + kRename},
        NameCase{"percent", kMake, ".\\50%.c", false,
                 "srclist: the entry '.\\50%.c' of b.ppr holds '%'" + kRename},
        NameCase{"colon_after_the_drive", kMake, "C:\\a:b.c", true,
                 "srclist: the entry 'C:\\a:b.c' of b.ppr holds ':'" + kRename},
        NameCase{"colon_in_a_relative_entry", kMake, ".\\C:x.c", false,
                 "srclist: the entry '.\\C:x.c' of b.ppr holds ':'" + kRename},
        // The first refused character is named, the whole path shown.
        NameCase{"first_of_several", kMake, ".\\a=b;c.c", false,
                 "srclist: the entry '.\\a=b;c.c' of b.ppr holds '='" + kRename},
        NameCase{
            "blank", kMake, ".\\lib\\ring buffer.c", false,
            "srclist: the entry '.\\lib\\ring buffer.c' of b.ppr has a blank in its name, and make cannot take blanks in file names; rename it"},
        NameCase{
            "blank_in_a_full_path", kMake, "C:\\My Projects\\x.c", true,
            "srclist: the entry 'C:\\My Projects\\x.c' of b.ppr has a blank in its name, and make cannot take blanks in file names; save the project with relative paths (pspad's project settings)"},
        NameCase{"outside_ascii", kMake, ".\\B\x81ro.c", false,
                 "srclist: the entry '.\\B<0x81>ro.c' of b.ppr holds the byte 0x81, outside ASCII" + kRename},
        // Every build: indented with blanks, control characters, what no Windows name holds.
        NameCase{
            "indented_with_blanks", kCMake, ".\\    main.c", false,
            "srclist: the entry '.\\    main.c' of b.ppr starts with blanks: a project tree is indented with tabs, and blanks belong to the name; indent it with tabs"},
        NameCase{
            "carriage_return", kBatch, ".\\x.c\r@evil.c", false,
            "srclist: the entry '.\\x.c<0x0D>@evil.c' of b.ppr holds the control character 0x0D, which build.bat cannot take in a file name; rename it"},
        NameCase{
            "nul", kCMake, ".\\a\0b.c"s, false,
            "srclist: the entry '.\\a<0x00>b.c' of b.ppr holds the control character 0x00, which CMake cannot take in a file name; rename it"},
        NameCase{"last_control_character", kMake, ".\\a\x1f.c", false,
                 "srclist: the entry '.\\a<0x1F>.c' of b.ppr holds the control character 0x1F" + kRename},
        NameCase{
            "question_mark", kCMake, ".\\a?.c", false,
            "srclist: the entry '.\\a?.c' of b.ppr holds '?', which CMake cannot take in a file name; rename it"},
        NameCase{"delete", kMake, ".\\a\x7f.c", false,
                 "srclist: the entry '.\\a<0x7F>.c' of b.ppr holds the control character 0x7F" + kRename},
        NameCase{
            "quote", kBatch, ".\\x\">main.c", false,
            "srclist: the entry '.\\x\">main.c' of b.ppr holds '\"', which build.bat cannot take in a file name; rename it"},
        NameCase{
            "wildcard", kBatch, ".\\*.c", false,
            "srclist: the entry '.\\*.c' of b.ppr holds '*', which build.bat cannot take in a file name; rename it"},
        // build.bat quotes every name.
        NameCase{"batch_takes_what_it_quotes", kBatch, ".\\my lib\\a&b(1)^!;=,.c", false, ""},
        NameCase{
            "batch_percent", kBatch, ".\\x%PATH%.c", false,
            "srclist: the entry '.\\x%PATH%.c' of b.ppr holds '%', which build.bat cannot take in a file name; rename it"},
        NameCase{
            "batch_outside_ascii", kBatch, ".\\B\x81ro.c", false,
            "srclist: the entry '.\\B<0x81>ro.c' of b.ppr holds the byte 0x81, outside ASCII, which build.bat cannot take in a file name; rename it"},
        // CMake quotes for its generators, and keeps its lists apart with ; and [ ].
        NameCase{"cmake_takes_blanks_and_shell_characters", kCMake, ".\\my lib\\a&b(1)#x`y`.c", false, ""},
        NameCase{
            "cmake_dollar", kCMake, ".\\a$(x).c", false,
            "srclist: the entry '.\\a$(x).c' of b.ppr holds '$', which CMake cannot take in a file name; rename it"},
        NameCase{
            "cmake_semicolon", kCMake, ".\\a;b.c", false,
            "srclist: the entry '.\\a;b.c' of b.ppr holds ';', which CMake cannot take in a file name; rename it"},
        NameCase{
            "cmake_bracket", kCMake, ".\\a[1.c", false,
            "srclist: the entry '.\\a[1.c' of b.ppr holds '[', which CMake cannot take in a file name; rename it"},
        NameCase{
            "cmake_outside_ascii", kCMake, ".\\Jos\x8f.c", false,
            "srclist: the entry '.\\Jos<0x8F>.c' of b.ppr holds the byte 0x8F, outside ASCII, which CMake cannot take in a file name; rename it"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A refused name as its user knows it, in code page 1252 (the native
// program's, and the test prefix's under Wine), never a control sequence.
#ifdef _WIN32
TEST(ShownName, IsTheConsolesTextOrNamesWhatItLacks) {
  // The expected bytes hold for this pair of code pages alone: the name is read in 1252, where
  // 0xDC is U+00DC, and shown in 437, where that letter is 0x9A. With other pages the result would
  // rightly differ, so the test is skipped and does not fail.
  if (GetACP() != 1252 || GetOEMCP() != 437) GTEST_SKIP() << "a Windows of other code pages";
  const UINT page = GetConsoleOutputCP();
  // GetConsoleOutputCP returns 0 when it fails, as in a process without a console. The test still
  // runs then and expects the bytes of page 437.
  if (page != 0 && page != 437) GTEST_SKIP() << "a console in code page " << page;
  // Each pair is a name in code page 1252 and the text expected for it. A character that 437 lacks
  // appears as its code point (0xF8 gives <U+00F8>), a byte that is no character or would not be
  // visible as the byte itself (0x81, 0xA0). The first pair must name its type, because the type
  // of the list is deduced from it and the others are converted to it.
  for (const auto& pair : {std::pair<std::string, std::string>{"\xdc\\b\xe4r.c", "\x9a\\b\x84r.c"},
                           {"fan\x92s.c", "fan<U+2019>s.c"},
                           {"st\xf8j.c", "st<U+00F8>j.c"},
                           {"a\x81\xa0\xad.c", "a<0x81><0xA0><0xAD>.c"},
                           {"a\x1b[2J\x7f\x9b.c", "a<0x1B>[2J<0x7F><U+203A>.c"}}) {
    EXPECT_EQ(platform::shownName(pair.first.data(), pair.first.size()), pair.second) << pair.first;
  }
}
#else
// Gives each test an environment without the three locale variables and puts the old one back
// afterwards. The tests change these variables between calls and expect the next result to follow,
// so shownName has to look at them on each call; a locale remembered from the first would fail
// here. The suite's name is also used by the Windows branch, which is never compiled together with
// this one, as GoogleTest does not allow TEST and TEST_F in one suite.
class ShownName : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      // The value is copied into a string before unsetenv runs, since the pointer from getenv need
      // not outlive a change to the environment. A variable that is not set is saved as an empty
      // string, because a std::string cannot be built from a null pointer.
      saved_.emplace_back(name, value != nullptr ? value : "");
      unsetenv(name);
    }
  }
  // GoogleTest calls this after a failed expectation too, so variables that a test has left set do
  // not leak into the next one.
  void TearDown() override {
    for (const auto& pair : saved_) {
      // An empty saved value stands for a variable that was unset or set to nothing; both come
      // back as unset.
      if (pair.second.empty())
        unsetenv(pair.first.c_str());
      else
        setenv(pair.first.c_str(), pair.second.c_str(), 1);
    }
  }
  static std::string shown(const std::string& name) { return platform::shownName(name.data(), name.size()); }

 private:
  // Name and former value of each variable, in the order of SetUp. It starts empty for each test,
  // as GoogleTest builds a new fixture object every time.
  std::vector<std::pair<std::string, std::string> > saved_;
};

// Each variable is tried alone, and with a different spelling: "UTF-8", "utf8", and a modifier
// after the charset ("@euro"). All three must count as UTF-8.
TEST_F(ShownName, IsUtf8WhereTheLocaleIs) {
  for (const auto& locale : {std::pair<const char*, const char*>{"LC_ALL", "C.UTF-8"},
                             {"LC_CTYPE", "de_DE.utf8"},
                             {"LANG", "en_US.UTF-8@euro"}}) {
    setenv(locale.first, locale.second, 1);
    // The bytes are read as code page 1252 and written as UTF-8: 0xDC is U+00DC, which becomes C3
    // 9C, and 0xE4 is U+00E4, which becomes C3 A4.
    EXPECT_EQ(shown("\xdc\\b\xe4r.c"), "\xc3\x9c\\b\xc3\xa4r.c") << locale.second;
    // From 0x80 to 0x9F the byte is not the code point, so these need a real conversion from 1252:
    // 0x92 is U+2019 (E2 80 99), 0x80 is U+20AC (E2 82 AC) and 0x9F is U+0178 (C5 B8).
    EXPECT_EQ(shown("fan\x92s \x80\x9f.c"), "fan\xe2\x80\x99s \xe2\x82\xac\xc5\xb8.c") << locale.second;
    // Left set, LC_ALL would answer for the later turns, and LC_CTYPE and LANG would pass without
    // having been looked at.
    unsetenv(locale.first);
  }
  // An empty LC_ALL is no locale: the next is asked.
  setenv("LC_ALL", "", 1);
  // LC_CTYPE is unset at this point, so LANG is the variable that decides. Both settings stay in
  // force for the check of control characters below, and TearDown removes them.
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(shown("\xe9"), "\xc3\xa9");
  // Controls, and what looks like a blank or nothing, as bytes.
  EXPECT_EQ(shown("a\x1b[2J\x7f\x81\xa0\xad\x9d.c"), "a<0x1B>[2J<0x7F><0x81><0xA0><0xAD><0x9D>.c");
}

// Without UTF-8 the bytes outside ASCII are written as hex, even under ISO-8859-1, which has these
// letters, and under "en_US", which names no charset.
TEST_F(ShownName, IsBytesElsewhere) {
  for (const char* locale : {"", "C", "POSIX", "de_DE.ISO-8859-1", "en_US"}) {
    // The empty entry stands for no locale at all: nothing is set, and the first check runs with
    // all three variables absent.
    if (*locale != '\0') setenv("LC_ALL", locale, 1);
    EXPECT_EQ(shown("\xdc\\b\xe4r.c"), "<0xDC>\\b<0xE4>r.c") << locale;
    // LC_ALL, when set, rules over the rest.
    setenv("LANG", "C.UTF-8", 1);
    // In the turn of the empty entry LANG is the one variable set, and it asks for UTF-8, so 0x92
    // would be shown as a character there.
    if (*locale != '\0') {
      EXPECT_EQ(shown("\x92"), "<0x92>") << locale;
    }
    unsetenv("LANG");
    unsetenv("LC_ALL");
  }
}
#endif

// The first byte outside ASCII is refused as the rest: whatever the
// terminal shows of it, the message names the byte.
TEST(BuildNames, EveryByteOutsideAsciiIsRefused) {
  // The lowest and the highest byte outside ASCII, and between them one that is a visible
  // character in code page 1252 (0x92) and one that is a blank there (0xA0). The type must be
  // unsigned: where char is signed, 0x80 would reach the %02X below as a negative number and print
  // as FFFFFF80.
  for (const unsigned char c : {0x80, 0x92, 0xA0, 0xFF}) {
    const std::string listed = ".\\a"s + static_cast<char>(c) + ".c";
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", c);
    // How the path is shown depends on the system and its locale, which this test does not fix, so
    // that part is taken from shownName. The hex byte after it is the same everywhere and is
    // spelled out.
    EXPECT_EQ(refuseListedPath(Build::kMake, listed.data(), listed.size(), 2, false, "b.ppr"),
              "srclist: the entry '" + platform::shownName(listed.data(), listed.size()) +
                  "' of b.ppr holds the byte " + byte + ", outside ASCII" + kRename);
  }
}

// A folder of a full path is often not its user's to rename (the account's
// own); saved relative to the project, the entry starts below it.
TEST(BuildNames, AFullPathsFolderGetsTheRelativePathsRemedy) {
  // The ending alone is compared: the message shows the path before it, and the look of the 0x90
  // in it depends on the terminal.
  const std::string relative =
      ", which build.bat cannot take in a file name; save the project with relative "
      "paths (pspad's project settings)";
  // In both paths the refused character stands in a folder, once as a byte outside ASCII and once
  // as "%".
  for (const std::string& listed : {"C:\\Users\\Jos\x90\\fw\\main.c"s, "C:\\a%b\\main.c"s}) {
    const std::string message =
        refuseListedPath(Build::kBatch, listed.data(), listed.size(), 0, true, "b.ppr");
    EXPECT_EQ(message.substr(message.size() - relative.size()), relative) << message;
  }
  // The counterpart: here "%" comes after the last backslash, in the file's own name, and the
  // remedy is to rename the file although the path is a full one.
  const std::string inName = "C:\\fw\\a%b.c";
  EXPECT_EQ(
      refuseListedPath(Build::kBatch, inName.data(), inName.size(), 0, true, "b.ppr"),
      "srclist: the entry 'C:\\fw\\a%b.c' of b.ppr holds '%', which build.bat cannot take in a file name; "
      "rename it");
}

// The project file's folder starts every relative entry's path: it is
// judged as the project file's, and the entry from where it starts.
TEST(BuildNames, AnEntryIsNotBlamedForTheProjectFilesFolder) {
  for (const std::string& folder : {"C:\\work\\fan\\"s, "my dir\\"s}) {
    const std::string listed = folder + "src\\main.c";
    EXPECT_EQ(refuseListedPath(Build::kBatch, listed.data(), listed.size(), folder.size(), false, "x.ppr"),
              "")
        << listed;
  }
  const std::string listed = "C:\\work\\fan\\src\\main.c";
  // 12 is the length of "C:\work\fan\", so the entry judged is "src\main.c". The drive's colon
  // lies before that offset and is passed over, whereas a colon within a relative entry is refused
  // for make, as the table shows.
  EXPECT_EQ(refuseListedPath(Build::kMake, listed.data(), listed.size(), 12, false, "x.ppr"), "");
}

// One row of the project file table. There is no offset, unlike in NameCase: the path is judged
// from its first character, folder included.
struct ProjectCase {
  const char* name;
  Build build;
  std::string path;
  std::string refused;  // empty: taken
};

void PrintTo(const ProjectCase& c, std::ostream* os) { *os << c.name; }

class ProjectFiles : public testing::TestWithParam<ProjectCase> {};

// One comparison serves both kinds of row, since a path that is taken yields an empty string.
TEST_P(ProjectFiles, AreTakenOrRefusedByName) {
  EXPECT_EQ(refuseProjectFile(GetParam().build, GetParam().path), GetParam().refused);
}

// The remedy follows the place of the trouble: a character in the name asks to rename the file,
// one in a folder ("R&D\fan.ppr") to rename the folder or build from it. A bad first character
// needs no renaming, as "./" in front is enough: "./@x.ppr" no longer starts with "@".
INSTANTIATE_TEST_SUITE_P(
    Table, ProjectFiles,
    testing::Values(
        ProjectCase{"plain", kMake, "fw/board.ppr", ""},
        ProjectCase{"full_path", kMake, "C:\\work\\fan\\fan.ppr", ""},
        ProjectCase{"any_build_without_a_check", Build::kAny, "x;y.ppr", ""},
        ProjectCase{"batch_takes_blanks_and_what_it_quotes", kBatch, "my dir\\R&D (1).ppr", ""},
        ProjectCase{
            "semicolon", kMake, "x;touch.ppr",
            "srclist: the project file 'x;touch.ppr' holds ';', which make cannot take in a file name; rename it"},
        ProjectCase{
            "comma", kMake, "board,@evil.rsp.ppr",
            "srclist: the project file 'board,@evil.rsp.ppr' holds ',', which make cannot take in a file name; rename it"},
        ProjectCase{
            "blank_in_its_folder", kMake, "my dir/board.ppr",
            "srclist: the project file 'my dir/board.ppr' has a blank in its name or folder, and make cannot take blanks in file names; rename it, or build from its folder"},
        ProjectCase{
            "batch_percent", kBatch, "x%PATH%.ppr",
            "srclist: the project file 'x%PATH%.ppr' holds '%', which build.bat cannot take in a file name; rename it"},
        ProjectCase{
            "in_its_folder", kMake, "C:\\R&D\\fan.ppr",
            "srclist: the project file 'C:\\R&D\\fan.ppr' holds '&', which make cannot take in a file name; rename its folder, or build from its folder"},
        ProjectCase{
            "option", kBatch, "-fw\\x.ppr",
            "srclist: the project file '-fw\\x.ppr' starts with '-', which gcc takes for an option; name it "
            "./-fw\\x.ppr"},
        ProjectCase{
            "response_file", kMake, "@x.ppr",
            "srclist: the project file '@x.ppr' starts with '@', which gcc takes for a response file; name "
            "it ./@x.ppr"},
        ProjectCase{
            "home_folder", kMake, "~fw/x.ppr",
            "srclist: the project file '~fw/x.ppr' starts with '~', which make takes for a home folder; name "
            "it ./~fw/x.ppr"},
        ProjectCase{"cmake_takes_any_start", kCMake, "-@~x.ppr", ""},
        ProjectCase{
            "control_character", kCMake, "a\x1b[2J.ppr",
            "srclist: the project file 'a<0x1B>[2J.ppr' holds the control character 0x1B, which CMake cannot take in a file name; rename it"}),
    [](const testing::TestParamInfo<ProjectCase>& info) { return std::string(info.param.name); });

// The paths of a build's settings, judged as the project file's path is.
TEST(BuildNames, SettingsAreTakenOrRefusedByName) {
  // A setting arrives as one string, NAME=value, and the message gives the two apart. The value
  // alone is judged: "./-obj" is taken because it starts with ".", while "@obj" is refused with
  // "./@obj" as the remedy. An empty value is refused too, with a message of its own.
  for (
      const auto& c : {
          std::pair<std::string, std::string>{"SRCLIST_OBJDIR=obj\\boot", ""},
          {"SRCLIST_OBJDIR=./-obj", ""},
          {"SRCLIST_OBJDIR=a'b",
           "srclist: SRCLIST_OBJDIR 'a'b' holds \"'\", which make cannot take in a file name; name another"},
          {"SRCLIST_OBJDIR=a\x1b[2J",
           "srclist: SRCLIST_OBJDIR 'a<0x1B>[2J' holds the control character 0x1B, which make cannot take in a "
           "file name; name another"},
          {"SRCLIST_OBJDIR=my obj",
           "srclist: SRCLIST_OBJDIR 'my obj' has a blank, and make cannot take blanks in file names; name another"},
          {"SRCLIST_OBJDIR=@obj",
           "srclist: SRCLIST_OBJDIR '@obj' starts with '@', which gcc takes for a response file; name it ./@obj"},
          {"SRCLIST_OBJDIR=", "srclist: SRCLIST_OBJDIR '' names no path; name one, or leave the setting out"},
          {"SRCLIST_COMPILE_COMMANDS=out/cc$.json",
           "srclist: SRCLIST_COMPILE_COMMANDS 'out/cc$.json' holds '$', which make cannot take in a file name; "
           "name another"},
      }) {
    EXPECT_EQ(refuseSetting(Build::kMake, c.first), c.second) << c.first;
  }
  // The answer for a path with a drive depends on the system, so it is checked outside the table:
  // taken on Windows, refused elsewhere.
  const std::string drive = refuseSetting(Build::kMake, "SRCLIST_OBJDIR=C:\\obj");
#ifdef _WIN32
  EXPECT_EQ(drive, "");
#else
  EXPECT_EQ(drive,
            "srclist: SRCLIST_OBJDIR 'C:\\obj' names a drive, which this system has not; name another");
#endif
}

TEST(BuildOption, NamesOneOfThreeBuilds) {
  // Starts as a value that none of the three options gives, so the first comparison also proves
  // that the option was written through the reference.
  Build build = Build::kAny;
  EXPECT_TRUE(parseBuildOption("--for=make", build));
  // With the casts, a failure prints the two values as plain numbers.
  EXPECT_EQ(static_cast<int>(build), static_cast<int>(Build::kMake));
  EXPECT_TRUE(parseBuildOption("--for=batch", build));
  EXPECT_EQ(static_cast<int>(build), static_cast<int>(Build::kBatch));
  EXPECT_TRUE(parseBuildOption("--for=cmake", build));
  EXPECT_EQ(static_cast<int>(build), static_cast<int>(Build::kCMake));
  // The option must match exactly: an empty value, a capital letter, a missing "=", a single dash
  // and a plain file name are all turned down. What build holds after a false return is not
  // checked, so callers should not rely on it.
  for (const char* other : {"--for=", "--for=Make", "--for", "-for=make", "board.ppr"}) {
    EXPECT_FALSE(parseBuildOption(other, build)) << other;
  }
}

}  // namespace
