/*
 * Checks the lines that qm::LogoLines() returns for their widths, the byte values they may hold
 * and the amount of block lettering between the first and the last line. The tests only read the
 * lines, so they can run in any order.
 */
#include "assets/logo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogoLines, WidthsAndTheWordsAroundTheName) {
  const auto& lines = qm::LogoLines();
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].size(), i < 11 ? 76u : 78u) << "line " << i + 1;
  EXPECT_EQ(lines[0].substr(38, 3), "THE");
  EXPECT_EQ(lines[16].substr(38, 4), "CREW");
}

TEST(LogoLines, OnlyBlanksTheTwoWordsBlocksShadesAndSingleLines) {
  const std::string allowed = " THECRW\xDB\xDC\xDF\xB0\xB1\xB2\xB3\xC4\xDA\xBF\xC0\xD9";
  const auto& lines = qm::LogoLines();
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t x = 0; x < lines[i].size(); ++x)
      EXPECT_NE(allowed.find(lines[i][x]), std::string::npos)
          << "line " << i + 1 << " column " << x + 1 << " byte "
          << static_cast<int>(static_cast<uint8_t>(lines[i][x]));
}

TEST(LogoLines, NameIsLetteredInBlocksBetweenTheWords) {
  const auto& lines = qm::LogoLines();
  int blocks = 0, shades = 0;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    for (char c : lines[i]) {
      // Where char is signed, bytes from 0x80 up are negative and would match none of these values
      // without the cast.
      const auto b = static_cast<uint8_t>(c);
      blocks += b == 0xDB || b == 0xDC || b == 0xDF;
      shades += b >= 0xB0 && b <= 0xB2;
    }
    // This looks for any single one of these letters, not for the whole word.
    EXPECT_EQ(lines[i].find_first_of("THECRW"), std::string_view::npos)
        << "line " << i + 1 << " holds only the lettering";
  }
  EXPECT_GT(blocks, 300) << "thirteen block letters";
  EXPECT_GT(shades, 30) << "shading for depth";
}

}  // namespace
