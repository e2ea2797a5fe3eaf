// The conversion every list line goes through, against the byte table. On
// Windows it is CharToOemBuffA itself; natively it is our own word-at-a-time
// copy, whose edges (a high byte in any position of any word, short tails)
// are what this walks through.
#include <gtest/gtest.h>

#include <string>

#include "cp1252_to_cp437.h"
#include "platform.h"

namespace {

std::string convert(const std::string& ansi) {
  std::string oem(ansi.size(), '\0');
  platform::convertToOem(ansi.data(), &oem[0], ansi.size());
  return oem;
}

std::string byTable(const std::string& ansi) {
  std::string oem = ansi;
  for (char& c : oem) c = static_cast<char>(kCp1252ToCp437[static_cast<unsigned char>(c)]);
  return oem;
}

TEST(OemConversion, EveryByteAtEveryPositionOfShortAndLongPaths) {
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t pos = 0; pos < length; ++pos) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string ansi(length, 'a');
        ansi[pos] = static_cast<char>(byte);
        ASSERT_EQ(convert(ansi), byTable(ansi)) << "length " << length << ", byte " << byte << " at " << pos;
      }
    }
  }
}

TEST(OemConversion, KeepsAsciiAndLength) {
  const std::string ascii = "D:\\proj\\src\\Main.C [x] +-.asm ~\x01\x7f";
  EXPECT_EQ(convert(ascii), ascii);
  EXPECT_EQ(convert(std::string()), "");
}

}  // namespace
