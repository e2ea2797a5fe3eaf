// The native build's code-page table must be what Windows itself does.
#include <gtest/gtest.h>
#include <windows.h>

#include "cp1252_to_cp437.h"

namespace {

TEST(OemTable, RunsUnderUsEnglishCodePages) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 437u);
}

TEST(OemTable, EqualsCharToOemBuffAForEveryByte) {
  char ansi[256];
  char oem[256];
  for (int i = 0; i < 256; ++i) ansi[i] = static_cast<char>(i);
  CharToOemBuffA(ansi, oem, sizeof ansi);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(static_cast<unsigned char>(oem[i]), kCp1252ToCp437[i]) << "ANSI byte " << i;
}

}  // namespace
