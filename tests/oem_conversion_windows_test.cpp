// The Windows program converts through KERNEL32 (ANSI to UTF-16 to OEM) and
// must give the bytes that USER32's CharToOemBuffA gives, in whatever code
// pages the system has. The build runs these under several locales; under
// Wine both calls share one implementation, so this catches a wrong flag, code
// page or length, not a difference in Windows' own tables.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "platform.h"

namespace {

std::string convert(const std::string& ansi) {
  std::string oem(ansi.size(), '\0');
  platform::convertToOem(ansi.data(), &oem[0], ansi.size());
  return oem;
}

std::string charToOem(const std::string& ansi) {
  std::string oem(ansi.size(), '\0');
  CharToOemBuffA(ansi.data(), &oem[0], static_cast<DWORD>(ansi.size()));
  return oem;
}

// SRCLIST_CODE_PAGES ("1250/852") names the pages the locale must give, so
// that a missing locale fails here instead of testing 1252 four times.
TEST(OemConversionWindows, RunsUnderTheExpectedCodePages) {
  const char* expected = std::getenv("SRCLIST_CODE_PAGES");
  if (expected == nullptr) GTEST_SKIP() << "SRCLIST_CODE_PAGES is not set";
  EXPECT_EQ(std::to_string(GetACP()) + "/" + std::to_string(GetOEMCP()), expected);
}

TEST(OemConversionWindows, EverySingleByteAsCharToOemBuffA) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string ansi(1, static_cast<char>(byte));
    EXPECT_EQ(convert(ansi), charToOem(ansi)) << "ANSI byte " << byte;
  }
}

TEST(OemConversionWindows, RandomPathsAsCharToOemBuffA) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> length(1, 300);
  std::uniform_int_distribution<int> ascii(0x20, 0x7e);
  std::uniform_int_distribution<int> high(0x80, 0xff);
  std::bernoulli_distribution highByte(0.3);
  for (int n = 0; n < 4000; ++n) {
    std::string ansi(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : ansi) c = static_cast<char>(highByte(random) ? high(random) : ascii(random));
    ASSERT_EQ(convert(ansi), charToOem(ansi)) << "case " << n;
  }
}

// Around the conversion's stack buffer, and longer than any path Windows opens.
TEST(OemConversionWindows, LongPathsAsCharToOemBuffA) {
  for (std::size_t size : {511u, 512u, 513u, 40000u}) {
    std::string ansi;
    for (std::size_t i = 0; i < size; ++i)
      ansi += static_cast<char>(i % 7 == 0 ? 0x80 + i % 128 : 'a' + i % 26);
    EXPECT_EQ(convert(ansi), charToOem(ansi)) << "length " << size;
  }
}

}  // namespace

// In a double-byte code page (Japanese: 932 both ways) a path that is not
// valid text, a lead byte without its trail byte say, would change its
// length; CharToOemBuffA then leaves bytes unwritten. Ours keeps the length.
class OemConversionDoubleByte : public testing::Test {
 protected:
  void SetUp() override {
    if (!IsDBCSLeadByte(0x81))
      GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no double-byte characters";
  }
};

TEST_F(OemConversionDoubleByte, ValidTextAsCharToOemBuffA) {
  // ASCII and whole double-byte characters (a lead byte 0x81-0x9f, a trail byte 0x40-0x7e).
  std::mt19937 random(932);
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<int> ascii(0x20, 0x7e);
  std::uniform_int_distribution<int> lead(0x81, 0x9f);
  std::uniform_int_distribution<int> trail(0x40, 0x7e);
  for (int n = 0; n < 2000; ++n) {
    std::string ansi;
    while (ansi.size() < 100) {
      if (kind(random) == 0) {
        ansi += static_cast<char>(lead(random));
        ansi += static_cast<char>(trail(random));
      } else {
        ansi += static_cast<char>(ascii(random));
      }
    }
    ASSERT_EQ(convert(ansi), charToOem(ansi)) << "case " << n;
  }
}

TEST_F(OemConversionDoubleByte, BrokenTextKeepsItsLength) {
  EXPECT_EQ(convert("abc\x81"), "abc?");  // a lead byte at the end
  EXPECT_EQ(convert("\x81"), "?");
  // A backslash can be a trail byte: this is one character, not a folder.
  EXPECT_EQ(convert("D:\\\x81\\x.c"), charToOem("D:\\\x81\\x.c"));

  // Any bytes at all: every byte of the result is written (the buffer starts
  // as zeros, and no input holds one), and ASCII before any high byte stays.
  std::mt19937 random(9320);
  std::uniform_int_distribution<int> length(1, 100);
  std::uniform_int_distribution<int> byte(1, 255);
  for (int n = 0; n < 2000; ++n) {
    std::string ansi(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : ansi) c = static_cast<char>(byte(random));
    const std::string oem = convert(ansi);
    ASSERT_EQ(oem.find('\0'), std::string::npos) << "case " << n;
    const auto high = std::find_if(ansi.begin(), ansi.end(), [](char c) { return (c & 0x80) != 0; });
    const std::size_t ascii = static_cast<std::size_t>(high - ansi.begin());
    ASSERT_EQ(oem.substr(0, ascii), ansi.substr(0, ascii)) << "case " << n;
  }
}
