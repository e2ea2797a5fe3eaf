// The run called in process, for what a spawned process cannot show.
#include <gtest/gtest.h>

#include "srclist.h"
#include "test_files.h"

namespace {

TEST(Run, NoArgumentsAtAllStillGivesTheUsageLine) {
  // With a count of 0, argv[0] is already the terminating null, so there is no program name to
  // read.
  char* argv[] = {nullptr};
  testing::internal::CaptureStderr();
  const int status = runSrclist(0, argv);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(withoutLineEnd(err), "Usage: srclist <input file> <output file>");
}

// The help names the program as the user types it: no folder, no .exe in any letter case.
TEST(Run, HelpNamesTheProgramWithoutItsFolderAndExtension) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"C:\\tools\\SRCLIST.EXE", "SRCLIST"},
               {"C:\\tools\\srclist.exe", "srclist"},
               {"Srclist.Exe", "Srclist"},
               {"/usr/local/bin/srclist", "srclist"},
               {"srclist.exe.bak", "srclist.exe.bak"}};
  for (const auto& c : cases) {
    // A copy, since argv takes writable characters; it must outlive the call that uses
    // program.data().
    std::string program = c.path;
    char option[] = "--help";
    char* argv[] = {program.data(), option, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(runSrclist(2, argv), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The newline and "Usage: " before the name and the option after it pin both ends, so a folder
    // or extension left on fails. In srclist.exe.bak the .exe is not at the end, so it stays.
    EXPECT_NE(out.find(std::string("\nUsage: ") + c.name + " [--for=BUILD] PROJECT_FILE"), std::string::npos)
        << c.path << "\n"
        << out;
  }
}

TEST(Run, WritesTheListInProcess) {
  TempDir dir;
  const std::string project = dir.path("board.ppr");
  const std::string list = dir.path("out.lst");
  writeBytes(project, "[Project tree]\nroot\n\tmain.c\n[End]\n");
  std::string projectArg = project;
  std::string listArg = list;
  char program[] = "srclist";
  char* argv[] = {program, projectArg.data(), listArg.data(), nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(runSrclist(3, argv), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const std::string bytes = readBytes(list);
  const std::string tail = "\\main.c\r\n";
  // Stops the test on a shorter list: the unsigned subtraction below would wrap, and substr would
  // throw.
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail) << bytes;
  // The first newline must also be the last byte, so a second entry, such as one for root, would
  // fail here.
  EXPECT_EQ(bytes.find('\n'), bytes.size() - 1) << "one line";
}

}  // namespace
