/*
 * Checks five full-screen pictures as data, then as shown on a machine. The helpers turn a 1-based
 * column and row into a place in the image, which is a 6-byte header followed by a character byte
 * and an attribute byte for each cell, row by row. The tests built on them pin frames, titles and
 * blank areas to exact cells, but ask of the free artwork just a minimum number of filled cells.
 * The last test copies each picture to the screen and compares the bytes after the header.
 */
#include "screen/screen_images.h"

#include <gtest/gtest.h>

#include <string>

#include "menu/app_menu.h"
#include "support/test_machine.h"

namespace {

using qm::ScreenImage;
using qmtest::TestMachine;

// Coordinates start at 1 and are not range-checked. Cell (1,1) is at byte 6; cell (80,25) has
// index 24 * 80 + 79 = 1999 and is at byte 6 + 3998 = 4004, with its attribute at 4005.
uint8_t Char(const ScreenImage& img, int x, int y) {
  return img[6 + ((y - 1) * 80 + x - 1) * 2];
}
uint8_t Attr(const ScreenImage& img, int x, int y) {
  return img[7 + ((y - 1) * 80 + x - 1) * 2];
}

std::string Text(const ScreenImage& img, int y, int first = 1, int last = 80) {
  std::string s;
  for (int x = first; x <= last; ++x) s += static_cast<char>(Char(img, x, y));
  return s;
}

int NonBlank(const ScreenImage& img, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += Char(img, x, y) != ' ';
  return n;
}

// Cells that show something: a character, or a coloured background.
int Inked(const ScreenImage& img, int x1, int y1, int x2, int y2) {
  // Bits 4 to 6 of an attribute are the background, so a space in 0x5F counts here though NonBlank
  // passes over it, while a space in 0x0F counts in neither.
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += Char(img, x, y) != ' ' || (Attr(img, x, y) & 0x70) != 0;
  return n;
}

bool Blank(const ScreenImage& img, int y) {
  return Inked(img, 1, y, 80, y) == 0;
}

// Where a text sits on its row, and whether the blanks around it balance.
bool CentredOnRow(const ScreenImage& img, int y, const std::string& text) {
  const std::string row = Text(img, y);
  const auto at = row.find(text);
  // For a text that is not all blanks, getting past this line means the row has a visible
  // character, so both searches below find a position.
  if (at == std::string::npos) return false;
  // The margins run from the outermost characters of the row, not from the text itself, so
  // anything beside the text is part of what must balance. A 13-letter name alone leaves 67
  // blanks, 33 on the left and 34 on the right, hence the tolerance of 1.
  const auto first = row.find_first_not_of(' ');
  const auto last = row.find_last_not_of(' ');
  const long left = static_cast<long>(first);
  const long right = 79 - static_cast<long>(last);
  return std::labs(left - right) <= 1;
}

const std::string kHorizontal = "\xC4\xCD";                                // ─ ═
const std::string kVertical = "\xB3\xBA\xB4\xC3\xB6\xC7\xB5\xC6\xB9\xCC";  // │ ║ and pins

bool OneOf(uint8_t c, const std::string& set) {
  return set.find(static_cast<char>(c)) != std::string::npos;
}

struct Named {
  const char* name;
  // A pointer to the function and not the image, so building the table calls none of them before
  // the tests run.
  const ScreenImage& (*image)();
};
const Named kImages[] = {{"MenuScreen", qm::MenuScreen},
                         {"FormScreen", qm::FormScreen},
                         {"ScriptorScreen", qm::ScriptorScreen},
                         {"TitleScreen", qm::TitleScreen},
                         {"FarewellScreen", qm::FarewellScreen}};

TEST(ScreenImages, HeadersHold80By25And4000CellBytesAndNoAttributeBlinks) {
  for (const Named& n : kImages) {
    const ScreenImage& img = n.image();
    // The header holds three 16-bit numbers, low byte first: width, height and size of the cells.
    // 4000 is 80 * 25 * 2, stored as A0 0F.
    EXPECT_EQ(img[0] | img[1] << 8, 80) << n.name;
    EXPECT_EQ(img[2] | img[3] << 8, 25) << n.name;
    EXPECT_EQ(img[4] | img[5] << 8, 4000) << n.name;
    // Attributes are the odd bytes from 7 on, and bit 7 is the one that can make a character blink
    // in text mode.
    for (int i = 7; i < qm::kScreenImageBytes; i += 2)
      ASSERT_EQ(img[i] & 0x80, 0) << n.name << " cell " << (i - 7) / 2;
  }
}

TEST(ScreenImages, EveryPictureIsItsOwnArt) {
  for (size_t a = 0; a < std::size(kImages); ++a)
    for (size_t b = a + 1; b < std::size(kImages); ++b)
      EXPECT_NE(kImages[a].image(), kImages[b].image())
          << kImages[a].name << " " << kImages[b].name;
  for (const Named& n : kImages) EXPECT_GT(Inked(n.image(), 1, 1, 80, 25), 150) << n.name;
}

TEST(MenuScreen, BannerBoxWithNameTitleAndTracesOnBothSides) {
  const ScreenImage& m = qm::MenuScreen();
  // Corners of single, double and mixed frames. The test accepts any of them at each place and
  // does not ask for the matching one.
  const std::string corners = "\xDA\xBF\xC0\xD9\xC9\xBB\xC8\xBC\xD5\xB8\xD4\xBE\xD6\xB7\xD3\xBD";
  for (auto [x, y] : {std::pair{20, 1}, {61, 1}, {20, 9}, {61, 9}})
    EXPECT_TRUE(OneOf(Char(m, x, y), corners)) << x << "," << y;
  for (int y = 2; y <= 8; ++y) {
    EXPECT_TRUE(OneOf(Char(m, 20, y), kVertical)) << "row " << y;
    EXPECT_TRUE(OneOf(Char(m, 61, y), kVertical)) << "row " << y;
  }
  for (int x = 21; x <= 60; ++x) {
    EXPECT_TRUE(OneOf(Char(m, x, 1), kHorizontal)) << "column " << x;
    EXPECT_TRUE(OneOf(Char(m, x, 9), kHorizontal)) << "column " << x;
  }
  EXPECT_NE(Text(m, 3, 21, 60).find("Quillmarstone"), std::string::npos);
  const std::string row5 = Text(m, 5, 21, 60);
  EXPECT_NE(row5.find("Application Generator"), std::string::npos) << row5;
  EXPECT_NE(row5.find_first_of("0123456789"), std::string::npos) << "a version on row 5";
  EXPECT_GT(NonBlank(m, 1, 1, 19, 9), 40) << "traces left of the banner";
  EXPECT_GT(NonBlank(m, 62, 1, 80, 9), 40) << "traces right of the banner";
}

TEST(MenuScreen, RulesTitlesAndMarqueeRowAreWhereTheMenuDrawsOnThem) {
  const ScreenImage& m = qm::MenuScreen();
  for (int y : {10, 18, 20}) {
    for (int x = 2; x <= 79; ++x) {
      EXPECT_TRUE(OneOf(Char(m, x, y), kHorizontal)) << x << "," << y;
      EXPECT_EQ(Attr(m, x, y), 0x08) << x << "," << y;
    }
  }
  for (int k = 0; k < 7; ++k) {
    // The picture already contains the titles, so each row must equal its MenuTitles entry over
    // the full 78 columns, trailing blanks included. A title changed in one place alone fails
    // here.
    EXPECT_EQ(Text(m, 11 + k, 1, 78), std::string(qm::MenuTitles[k])) << "row " << 11 + k;
    for (int x = 1; x <= 78; ++x) ASSERT_EQ(Attr(m, x, 11 + k), 0x0F) << x << "," << 11 + k;
    EXPECT_EQ(Text(m, 11 + k, 79, 80), "  ") << "row " << 11 + k;
  }
  for (int x = 1; x <= 80; ++x) {
    EXPECT_EQ(Char(m, x, 19), ' ') << "column " << x;
    EXPECT_EQ(Attr(m, x, 19), 0x0F) << "column " << x;
  }
  EXPECT_GT(NonBlank(m, 1, 21, 80, 25), 60) << "decoration below the menu";
}

TEST(FormScreen, BoxShadingAndHalfBlockDecorations) {
  const ScreenImage& f = qm::FormScreen();
  EXPECT_EQ(Char(f, 11, 2), 0xDA);
  EXPECT_EQ(Char(f, 69, 2), 0xBF);
  EXPECT_EQ(Char(f, 11, 22), 0xC0);
  EXPECT_EQ(Char(f, 69, 22), 0xD9);
  for (int x = 12; x <= 68; ++x) {
    EXPECT_EQ(Char(f, x, 2), 0xC4) << "column " << x;
    EXPECT_EQ(Char(f, x, 22), 0xC4) << "column " << x;
  }
  for (int y = 3; y <= 21; ++y) {
    EXPECT_EQ(Char(f, 11, y), 0xB3) << "row " << y;
    EXPECT_EQ(Char(f, 69, y), 0xB3) << "row " << y;
  }
  const std::string shades = "\xDB\xB2\xB1\xB0";
  for (int y = 4; y <= 20; ++y) {
    for (int x : {12, 68}) {
      EXPECT_TRUE(OneOf(Char(f, x, y), shades)) << x << "," << y;
      EXPECT_EQ(Attr(f, x, y), 0x5F) << x << "," << y;
    }
  }
  // Upper half blocks fill row 3 from the left side, lower half blocks fill row 21 up to the right
  // side. With the shaded columns 12 and 68 they take up the outermost cells inside the frame.
  for (int x = 12; x <= 26; ++x) EXPECT_EQ(Char(f, x, 3), 0xDF) << "column " << x;
  for (int x = 53; x <= 68; ++x) EXPECT_EQ(Char(f, x, 21), 0xDC) << "column " << x;
}

TEST(FormScreen, InteriorIsBlankWhiteOnBlackAndArtStaysOutside) {
  const ScreenImage& f = qm::FormScreen();
  // This is the area inside the shading and the half blocks, 55 columns by 17 rows. The attribute
  // is tested along with the character because a space on a coloured background would still show.
  for (int y = 4; y <= 20; ++y) {
    for (int x = 13; x <= 67; ++x) {
      ASSERT_EQ(Char(f, x, y), ' ') << x << "," << y;
      ASSERT_EQ(Attr(f, x, y), 0x0F) << x << "," << y;
    }
  }
  EXPECT_GT(NonBlank(f, 1, 1, 10, 25), 15) << "line art left of the box";
  EXPECT_GT(NonBlank(f, 70, 1, 80, 25), 15) << "line art right of the box";
  EXPECT_GT(NonBlank(f, 1, 23, 80, 24), 20) << "line art under the box";
  EXPECT_LE(NonBlank(f, 1, 1, 80, 1), 8) << "row 1 almost empty";
  EXPECT_TRUE(Blank(f, 25));
}

TEST(ScriptorScreen, LogoProductionTagAndCaption) {
  const ScreenImage& s = qm::ScriptorScreen();
  // The escape \xFA ends at Q, which is no hex digit, so this is four characters: dot, Q, M, dot.
  EXPECT_EQ(Text(s, 19, 10, 13), "\xFAQM\xFA");
  EXPECT_NE(Text(s, 20, 8, 16).find("Prod."), std::string::npos) << Text(s, 20, 8, 16);
  const std::string row24 = Text(s, 24);
  const auto at = row24.find("Quillmarstone");
  ASSERT_NE(at, std::string::npos) << row24;
  // Positions in the string start at 0, so 40 is column 41 and the 70 below is column 71.
  EXPECT_GE(at, 40u) << "caption sits at the bottom right";
  EXPECT_GE(row24.find_last_not_of(' '), 70u);
  EXPECT_TRUE(Blank(s, 25));
  EXPECT_GT(Inked(s, 1, 1, 80, 18), 250) << "a logo over the screen";
}

TEST(TitleScreen, LogoInBracketFrameNameAndMotto) {
  const ScreenImage& t = qm::TitleScreen();
  EXPECT_EQ(Char(t, 14, 2), 0xDA);
  EXPECT_EQ(Char(t, 65, 2), 0xBF);
  EXPECT_EQ(Char(t, 14, 19), 0xC0);
  EXPECT_EQ(Char(t, 65, 19), 0xD9);
  // Inked and not NonBlank, so a coloured background beside the frame fails too.
  EXPECT_EQ(Inked(t, 1, 2, 13, 19), 0) << "nothing left of the frame";
  EXPECT_EQ(Inked(t, 66, 2, 80, 19), 0) << "nothing right of the frame";
  EXPECT_GT(Inked(t, 15, 3, 64, 18), 200) << "a block-art logo inside";
  EXPECT_TRUE(CentredOnRow(t, 21, "Quillmarstone")) << Text(t, 21);
  EXPECT_GT(NonBlank(t, 1, 22, 80, 22), 10) << "a motto";
  for (int y : {1, 20, 23, 24, 25}) EXPECT_TRUE(Blank(t, y)) << "row " << y;
}

TEST(FarewellScreen, NameBetweenSquaresAndDoubleFramedPicture) {
  const ScreenImage& f = qm::FarewellScreen();
  const std::string row3 = Text(f, 3);
  const auto first = row3.find_first_not_of(' ');
  const auto last = row3.find_last_not_of(' ');
  ASSERT_NE(first, std::string::npos);
  // Where char is signed this byte reads as -2 and would not equal 0xFE, hence the casts to
  // unsigned.
  EXPECT_EQ(static_cast<uint8_t>(row3[first]), 0xFE) << row3;
  EXPECT_EQ(static_cast<uint8_t>(row3[last]), 0xFE) << row3;
  // The squares are the outermost characters here, so it is their margins that are compared.
  EXPECT_TRUE(CentredOnRow(f, 3, "Quillmarstone")) << row3;
  EXPECT_EQ(Char(f, 5, 10), 0xC9);
  EXPECT_EQ(Char(f, 76, 10), 0xBB);
  EXPECT_EQ(Char(f, 5, 23), 0xC8);
  EXPECT_EQ(Char(f, 76, 23), 0xBC);
  for (int x = 6; x <= 75; ++x) {
    EXPECT_EQ(Char(f, x, 10), 0xCD) << "column " << x;
    EXPECT_EQ(Char(f, x, 23), 0xCD) << "column " << x;
  }
  for (int y = 11; y <= 22; ++y) {
    EXPECT_EQ(Char(f, 5, y), 0xBA) << "row " << y;
    EXPECT_EQ(Char(f, 76, y), 0xBA) << "row " << y;
  }
  EXPECT_GT(Inked(f, 6, 11, 75, 22), 400) << "a large block-art picture";
}

TEST(ShowScreen, CopiesTheCellsInOneBlockAndLeavesCursorAttrAndPaletteAlone) {
  for (const Named& n : kImages) {
    TestMachine t;
    // Colour and cursor get distinctive values first, so that a ShowScreen that reset them would
    // be noticed.
    t.con().TextColor(12);
    t.con().GotoXY(7, 9);
    const auto dac = t.machine.dac.Entries();
    const uint8_t attr = t.con().TextAttr();
    qm::ShowScreen(t.con(), n.image());
    const auto& cells = t.cells().Bytes();
    EXPECT_TRUE(std::equal(cells.begin(), cells.end(), n.image().begin() + 6)) << n.name;
    EXPECT_EQ(t.con().WhereX(), 7) << n.name;
    EXPECT_EQ(t.con().WhereY(), 9) << n.name;
    EXPECT_EQ(t.con().TextAttr(), attr) << n.name;
    EXPECT_EQ(t.machine.dac.Entries(), dac) << n.name;
    // A copy of the cells and not a reference, so the second call is compared with the screen as
    // the first one left it.
    const pc::TextCells once = t.cells();
    qm::ShowScreen(t.con(), n.image());
    EXPECT_EQ(t.cells(), once) << n.name;
  }
}

}  // namespace
