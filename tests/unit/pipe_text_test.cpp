/*
 * Writes text with colour codes to a test machine's console and compares the cells, the attribute
 * and the cursor with worked values. A bar and a code letter set the foreground for what follows,
 * and the attribute stays set after the call. The other tests cover the plain positioned write,
 * the colour setters and the hex formatter.
 */
#include "screen/pipe_text.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace {

using qmtest::CellRun;
using qmtest::CheckRuns;
using qmtest::TestMachine;

// What one text must leave behind. A CellRun gives column, row, characters and attribute; the
// final values are those of the console after the call.
struct PipedCase {
  const char* name;
  std::string text;
  std::vector<CellRun> expect;
  uint8_t final_attr;
  int final_x, final_y;
};

TEST(WritePiped, RendersCodesAndBytes) {
  // Lower-case b to w give colours 1 to 7, D gives 8 and B to W give 9 to 15. A bar before another
  // byte vanishes and the byte shows, so a lower-case d is printed. A second bar still waits for
  // its code.
  const PipedCase cases[] = {
      {"empty text changes nothing", "", {}, 0x07, 1, 1},
      {"dots and tag",
       "|w\xFA|WQM|w\xFA",
       {{1, 1, U"·", 0x07}, {2, 1, U"QM", 0x0F}, {4, 1, U"·", 0x07}},
       0x07,
       5,
       1},
      {"trailing bar dropped", "|Cab|", {{1, 1, U"ab", 0x0B}, {3, 1, U" ", 0x07}}, 0x0B, 3, 1},
      {"bar and non-code shows the byte", "|x|0|d|k", {{1, 1, U"x0dk", 0x07}}, 0x07, 5, 1},
      {"two bars then W set white, show nothing", "||Wz", {{1, 1, U"z", 0x0F}}, 0x0F, 2, 1},
      {"bar R, CR, ok", "|R\rok", {{1, 2, U"ok", 0x0C}}, 0x0C, 3, 2},
      {"bar before CR vanishes and ends the line",
       "a|\rb",
       {{1, 1, U"a", 0x07}, {1, 2, U"b", 0x07}},
       0x07,
       2,
       2},
      {"every code letter",
       "|bA|gA|cA|rA|mA|yA|wA|DA|BA|GA|CA|RA|MA|YA|WA",
       {{1, 1, U"A", 0x01},
        {2, 1, U"A", 0x02},
        {3, 1, U"A", 0x03},
        {4, 1, U"A", 0x04},
        {5, 1, U"A", 0x05},
        {6, 1, U"A", 0x06},
        {7, 1, U"A", 0x07},
        {8, 1, U"A", 0x08},
        {9, 1, U"A", 0x09},
        {10, 1, U"A", 0x0A},
        {11, 1, U"A", 0x0B},
        {12, 1, U"A", 0x0C},
        {13, 1, U"A", 0x0D},
        {14, 1, U"A", 0x0E},
        {15, 1, U"A", 0x0F}},
       0x0F,
       16,
       1},
  };
  for (const PipedCase& c : cases) {
    TestMachine t;
    // The expected attributes count on starting from 0x07, light grey on black.
    t.con().TextBackground(0);
    t.con().TextColor(7);
    t.con().GotoXY(1, 1);
    qm::WritePiped(t.con(), c.text);
    EXPECT_EQ(CheckRuns(t.cells(), c.expect), "") << c.name;
    EXPECT_EQ(t.con().TextAttr(), c.final_attr) << c.name;
    EXPECT_EQ(t.con().WhereX(), c.final_x) << c.name;
    EXPECT_EQ(t.con().WhereY(), c.final_y) << c.name;
  }
}

TEST(WritePiped, KeepsTheBackground) {
  TestMachine t;
  t.con().TextBackground(3);
  qm::WritePiped(t.con(), "|Wx");
  // Background 3 stays in the high four bits and W puts 15 in the low four: 0x3F.
  EXPECT_EQ(t.cells().Attr(1, 1), 0x3F);
}

TEST(WritePiped, LongTextEndingInABar) {
  TestMachine t;
  std::string text = "|M" + std::string(252, 'a') + "|";
  ASSERT_EQ(text.size(), 255u);
  t.con().GotoXY(1, 1);
  qm::WritePiped(t.con(), text);
  // Only the 252 letters take up cells: three full rows of 80 and 12 more, which leaves the cursor
  // at column 13 of row 4.
  EXPECT_EQ(t.con().WhereX(), 1 + 252 % 80);
  EXPECT_EQ(t.con().WhereY(), 1 + 252 / 80);
  EXPECT_EQ(t.con().TextAttr() & 0x0F, 13);
}

TEST(WriteAt, WritesBarsVerbatimAndEndsTheLine) {
  TestMachine t;
  qm::WriteAt(t.con(), 26, 3, 11, " a|Wb");
  EXPECT_EQ(CheckRuns(t.cells(), {{26, 3, U" a|Wb", 0x0B}}), "");
  EXPECT_EQ(t.con().WhereX(), 1);
  EXPECT_EQ(t.con().WhereY(), 4);
}

TEST(WriteAt, OutsideTheScreenWritesAtTheCursor) {
  TestMachine t;
  t.con().GotoXY(5, 5);
  // Column 0 is off the screen, so the cursor does not move and the x lands where it already
  // stood.
  qm::WriteAt(t.con(), 0, 3, 14, "x");
  EXPECT_EQ(t.cells().Char(5, 5), 'x');
}

TEST(SetColors, BackgroundThenForeground) {
  TestMachine t;
  qm::SetColors(t.con(), 11, 3);
  EXPECT_EQ(t.con().TextAttr(), 0x3B);
  qm::SetColors(t.con(), 15, 0);
  EXPECT_EQ(t.con().TextAttr(), 0x0F);
  qm::SetColor(t.con(), 8);
  EXPECT_EQ(t.con().TextAttr(), 0x08);
}

// The digit count cuts as well as pads: 0x280 in two digits keeps the low "80", 5 in four becomes
// "0005", and zero digits give an empty string.
TEST(HexStr, DigitsAndPadding) {
  const struct {
    uint16_t value;
    uint8_t digits;
    const char* want;
  } cases[] = {{0x220, 3, "220"}, {0x280, 2, "80"},    {5, 4, "0005"},       {0x220, 5, "00220"},
               {0xBEEF, 0, ""},   {0xABCD, 4, "ABCD"}, {0xFFFF, 6, "00FFFF"}};
  for (const auto& c : cases) {
    // The cast prints the digit count as a number; a uint8_t would come out as a character.
    EXPECT_EQ(qm::HexStr(c.value, c.digits), c.want) << c.value << "/" << int(c.digits);
  }
}

}  // namespace
