// The kit's picture and logo loaders: .BIN with and without a SAUCE record,
// .ANS as ANSI.SYS and the art editors draw it, the project's .art source,
// and the logo; each refusal names its place.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kit/pictures.h"
#include "kit/sauce.h"

namespace {

using kit::Picture;
using kit::Problems;

// Builds a 128-byte record to append to a picture. The two 16-bit values are stored low byte
// first: a width of 132 becomes 0x84 and then 0x00.
std::string Sauce(uint8_t data_type, uint8_t file_type, uint16_t tinfo1, uint16_t tinfo2,
                  uint8_t flags) {
  std::string r = "SAUCE00";
  // Fills the rest with blanks, so the number fields must be written after this and not before.
  r.resize(128, ' ');
  r[94] = static_cast<char>(data_type);
  r[95] = static_cast<char>(file_type);
  r[96] = static_cast<char>(tinfo1 & 0xFF);
  r[97] = static_cast<char>(tinfo1 >> 8);
  r[98] = static_cast<char>(tinfo2 & 0xFF);
  r[99] = static_cast<char>(tinfo2 >> 8);
  // Without this the count of comment lines would be the filling blank, 32, and the record would
  // announce comments that are not there.
  r[104] = 0;
  r[105] = static_cast<char>(flags);
  return r;
}

// One row is 160 bytes, a glyph and its attribute for each of 80 columns, so 25 rows give exactly
// 4000 bytes and 24 give 3840.
std::string Cells(int rows, uint8_t ch = 'x', uint8_t attr = 0x1E) {
  std::string s;
  for (int i = 0; i < rows * 80; ++i) {
    s += static_cast<char>(ch);
    s += static_cast<char>(attr);
  }
  return s;
}

// Gives only the first problem, so the order of reporting matters to the tests that use it. With
// no problems it returns an empty string, which the front of an empty list could not supply.
std::string FirstMessage(const Problems& p) {
  return p.All().empty() ? "" : kit::Describe(p.All().front());
}

TEST(KitBin, TakesTwentyFiveRowsOfCellsAndWhatItsSauceSays) {
  // For a .BIN the record's file type holds half the width: 40 stands for 80 columns, and 80 gives
  // the 160 that is refused. The data type must be 5, as the row with an ANSI's record shows.
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    bool ice;
    // An empty text is found in any message, so for those rows it is the load result that decides.
    const char* problem;
  } cases[] = {
      {"plain", Cells(25), true, false, ""},
      {"sauce after an EOF byte", Cells(25) + "\x1a" + Sauce(5, 40, 0, 0, 0), true, false, ""},
      {"sauce with iCE colours", Cells(25) + Sauce(5, 40, 0, 0, 1), true, true, ""},
      {"a comment block too",
       Cells(25) + "\x1a" + "COMNT" + std::string(64, 'c') +
           [] {
             std::string s = Sauce(5, 40, 0, 0, 1);
             // One comment line of 64 bytes follows "COMNT" in this case, and the record has to
             // announce it for the block to be told apart from the cells.
             s[104] = 1;
             return s;
           }(),
       true, true, ""},
      {"short by two bytes", Cells(25).substr(2), false, false, "3998 bytes"},
      {"24 rows", Cells(24), false, false, "24 rows of 80 columns; a picture has 25"},
      {"26 rows", Cells(26), false, false, "26 rows"},
      {"sauce 160 wide", Cells(25) + Sauce(5, 80, 0, 0, 0), false, false, "160 columns wide"},
      {"sauce of an ANSI", Cells(25) + Sauce(1, 1, 80, 25, 0), false, false, "data type 1"},
  };
  for (const Case& c : cases) {
    Problems problems;
    const auto picture = kit::LoadPicture("ART/TITLE.BIN", c.bytes, problems);
    EXPECT_EQ(picture.has_value(), c.loads) << c.name;
    EXPECT_NE(FirstMessage(problems).find(c.problem), std::string::npos)
        << c.name << ": " << FirstMessage(problems);
    // A refused picture has no cells to look at.
    if (!picture) continue;
    EXPECT_EQ(picture->ice_colors, c.ice) << c.name;
    EXPECT_EQ(picture->cells[0], 'x') << c.name;
    // The attribute of the last cell, column 80 of row 25: (24 * 80 + 79) * 2 + 1 = 3999. It shows
    // that the cells before the record arrive whole.
    EXPECT_EQ(picture->cells[3999], 0x1E) << c.name;
  }
}

// The cell (column, row), counted from 1.
std::pair<uint8_t, uint8_t> At(const Picture& p, int column, int row) {
  // Turns the place into a byte offset: column 80 of row 25 is (24 * 80 + 79) * 2 = 3998, its
  // attribute following at 3999. Nothing is checked, so the column must be 1 to 80 and the row 1
  // to 25.
  const int i = ((row - 1) * 80 + column - 1) * 2;
  return {p.cells[i], p.cells[i + 1]};
}

TEST(KitAns, DrawsAsAnsiSysDoes) {
  using Cell = std::pair<uint8_t, uint8_t>;
  // ANSI and the screen attribute number red and blue the other way round. "1;31;44" is therefore
  // blue 1 in the high half and red 4 plus 8 for bold in the low half, 0x1C. In "96;104" bright
  // cyan is 0xB and bright blue 0x9, giving 0x9B.
  struct Case {
    const char* name;
    // The text with SUB is written as two literals because a hex escape takes every hex digit that
    // follows it: "\x1ab" would be read as a single escape.
    std::string text;
    // The place to look at after drawing. After 80 characters the cursor already stands on row 2,
    // so the 81st lands there, and a CR LF instead moves on to row 3 and leaves row 2 empty.
    int column, row;
    Cell cell;
  } cases[] = {
      {"a glyph in the default colours", "A", 1, 1, {'A', 0x07}},
      {"red on blue, bold", "\x1b[1;31;44mB", 1, 1, {'B', 0x1C}},
      {"blink sets the top bit", "\x1b[5;47;30mC", 1, 1, {'C', 0xF0}},
      {"reset", "\x1b[1;33mx\x1b[0mD", 2, 1, {'D', 0x07}},
      {"reverse", "\x1b[7;32mE", 1, 1, {'E', 0x20}},
      {"bright colours in one code", "\x1b[96;104mF", 1, 1, {'F', 0x9B}},
      {"position", "\x1b[10;20HG", 20, 10, {'G', 0x07}},
      {"position clamps", "\x1b[99;99HH", 80, 25, {'H', 0x07}},
      {"right and down", "\x1b[5C\x1b[2BI", 6, 3, {'I', 0x07}},
      {"up and left stop at the edge", "\x1b[3;3H\x1b[9A\x1b[9DJ", 1, 1, {'J', 0x07}},
      {"the 81st character wraps", std::string(80, '.') + "K", 1, 2, {'K', 0x07}},
      {"CR LF after a full row makes an empty row",
       std::string(80, '.') + "\r\nL",
       1,
       3,
       {'L', 0x07}},
      {"a lone LF returns to the first column", "ab\nM", 1, 2, {'M', 0x07}},
      {"a tab to the next stop", "a\tN", 9, 1, {'N', 0x07}},
      {"save and restore", "\x1b[5;5H\x1b[s\x1b[20;1H\x1b[uO", 5, 5, {'O', 0x07}},
      {"clear screen takes the pen's colours", "Z\x1b[44m\x1b[2J", 1, 1, {' ', 0x17}},
      {"erase to the end of the row", "\x1b[42m\x1b[1;70H\x1b[K", 80, 1, {' ', 0x27}},
      {"control glyphs are drawn", "\x03\x18", 2, 1, {0x18, 0x07}},
      {"SUB ends the picture",
       "a\x1a"
       "b",
       2,
       1,
       {' ', 0x07}},
      {"CP437 bytes as they are", "\xdb\xb0", 1, 1, {0xDB, 0x07}},
  };
  for (const Case& c : cases) {
    Problems problems;
    const auto picture = kit::LoadAnsPicture("X.ANS", c.text, problems);
    // Must stop the test on a refusal, since the next line dereferences the picture.
    ASSERT_TRUE(picture.has_value()) << c.name << ": " << FirstMessage(problems);
    EXPECT_EQ(At(*picture, c.column, c.row), c.cell) << c.name;
  }
}

TEST(KitAns, RefusesWhatIsNoScreenAndNamesThePlace) {
  struct Case {
    const char* name;
    std::string bytes;
    // Kept apart from the message because a picture with a warning still loads, as the unknown
    // sequence does.
    bool loads;
    const char* problem;
  } cases[] = {
      {"a 26th row", std::string(25, '\n') + "x", false,
       "X.ANS:26:1: error: the picture is taller than 25 rows"},
      {"25 full rows then CR LF", std::string(2000, '#') + "\r\n", true, ""},
      {"a row after 25 full ones", "ab\r\n" + std::string(2000, '#'), false,
       "X.ANS:2:1921: error: the picture is taller than 25 rows: row 26"},
      {"SAUCE width 132", "x\x1a" + Sauce(1, 1, 132, 25, 0), false,
       "X.ANS: error: its SAUCE record says the picture is 132 columns wide; a picture is 80"},
      {"SAUCE with 50 lines", "x\x1a" + Sauce(1, 1, 80, 50, 0), false, "50 lines"},
      {"SAUCE of a .BIN", "x\x1a" + Sauce(5, 40, 0, 0, 0), false, "data type 5"},
      {"SAUCE width 0 is the usual 80", "x\x1a" + Sauce(1, 1, 0, 0, 0), true, ""},
      {"an unknown sequence is passed over", "ab\r\n  \x1b[3q", true,
       "X.ANS:2:3: warning: the sequence ESC[...q is none that ANSI.SYS knows; ignored"},
      {"24-bit colour", "\x1b[1;255;0;0t", true, "24-bit colour"},
      {"a sequence that never ends", "\x1b[12", true, "does not end"},
  };
  for (const Case& c : cases) {
    Problems problems;
    const auto picture = kit::LoadPicture("X.ANS", c.bytes, problems);
    EXPECT_EQ(picture.has_value(), c.loads) << c.name;
    EXPECT_NE(FirstMessage(problems).find(c.problem), std::string::npos)
        << c.name << ": " << FirstMessage(problems);
  }
}

TEST(KitAns, TheSauceRecordSaysWhetherTheTopBitIsABrightBackground) {
  for (const uint8_t flags : {0, 1}) {
    Problems problems;
    const auto picture =
        kit::LoadAnsPicture("X.ANS", "\x1b[5;41m \x1a" + Sauce(1, 1, 80, 25, flags), problems);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->ice_colors, flags == 1);
    // Blink 0x80, red background 0x40 and the default foreground 7 make 0xC7 under either flag.
    // The cell stays the same and only ice_colors tells how its top bit is to be shown.
    EXPECT_EQ(At(*picture, 1, 1).second, 0xC7);
  }
}

std::string ArtPicture(const std::string& glyph_row, const std::string& fg_row,
                       const std::string& bg_row) {
  std::string s = "# a comment\nglyphs:\n" + glyph_row + "\n";
  // The other 24 glyph rows are left empty and read as blanks, so the last cell is a space in the
  // filling colours F on 1, 0x1F.
  for (int i = 1; i < 25; ++i) s += "\n";
  s += "fg:\n";
  for (int i = 0; i < 25; ++i) s += (i == 0 ? fg_row : std::string(80, 'F')) + "\n";
  s += "bg:\n";
  for (int i = 0; i < 25; ++i) s += (i == 0 ? bg_row : std::string(80, '1')) + "\n";
  return s;
}

TEST(KitArt, ReadsTheSourceFormAndNamesTheLineAndColumnOfAFault) {
  const std::string fg(80, 'E'), bg(80, '4');
  struct Case {
    const char* name;
    std::string text;
    const char* problem;
  } cases[] = {
      {"fine", ArtPicture("█▓▒░ Hello ↑↓", fg, bg), ""},
      {"a glyph outside code page 437", ArtPicture("ab€", fg, bg),
       "T.art:3:3: error: character U+20AC is not in code page 437"},
      {"81 glyphs", ArtPicture(std::string(81, 'x'), fg, bg),
       "T.art:3:81: error: the line is wider"},
      {"a background of 8", ArtPicture("", fg, std::string(10, '0') + "8" + std::string(69, '0')),
       "T.art:55:11: error: '8' is no colour digit of a background (0-7)"},
      {"a short colour line", ArtPicture("", fg.substr(1), bg),
       "T.art:29:1: error: a colour line has 80 digits"},
      {"text before a section", "hello\n" + ArtPicture("", fg, bg),
       "T.art:1:1: error: text before"},
      {"no bg section", ArtPicture("", fg, bg).substr(0, ArtPicture("", fg, bg).find("bg:")),
       "no bg: section"},
  };
  for (const Case& c : cases) {
    Problems problems;
    const auto picture = kit::LoadPicture("T.art", c.text, problems);
    // Every problem expected in this table is an error, so an empty text is enough to mark the
    // case that loads.
    EXPECT_EQ(picture.has_value(), std::string(c.problem).empty()) << c.name;
    EXPECT_NE(FirstMessage(problems).find(c.problem), std::string::npos)
        << c.name << ": " << FirstMessage(problems);
    if (!picture) continue;
    // Foreground digit E and background digit 4 join into the attribute 0x4E, the background in
    // the high half.
    EXPECT_EQ(At(*picture, 1, 1), std::make_pair(uint8_t{0xDB}, uint8_t{0x4E}));
    EXPECT_EQ(At(*picture, 12, 1).first, 0x18);  // ↑, a glyph drawn straight into its cell
    EXPECT_EQ(At(*picture, 80, 25), std::make_pair(uint8_t{' '}, uint8_t{0x1F}));
  }
}

TEST(KitLogo, TakesItsLinesAsWrittenUpToSeventeenOfSeventyEight) {
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    // Empty lines at the end are not counted, so the first case has two. For a refused logo the
    // number is not compared.
    std::size_t lines;
    const char* problem;
  } cases[] = {
      {"text with trailing blanks kept", "LOGO.TXT", "▄▄ THE  \r\n██\n\n\n", 2, ""},
      {"the .art form", "logo.art", "# c\nglyphs:\n▀▀\n  CREW  \n", 2, ""},
      {"18 lines", "logo.txt",
       std::string(18, 'x') + "\n" +
           [] {
             std::string s;
             for (int i = 0; i < 18; ++i) s += "x\n";
             return s;
           }(),
       0, "logo.txt:18:1: error: the logo has 19 lines"},
      {"79 characters", "logo.txt", std::string(79, '-'), 0,
       "logo.txt:1:79: error: the line is wider than 78"},
      {"a glyph the file's line ends would break", "logo.txt", "ab◙", 0,
       "logo.txt:1:3: error: character U+25D9 (byte 10)"},
      {"not UTF-8", "logo.txt", "ab\xdb", 0, "logo.txt:1:3: error: broken UTF-8"},
      {"an .art with colours", "logo.art", "glyphs:\nx\nfg:\n", 0,
       "a glyphs: section and no other"},
      {"another kind of file", "logo.ans", "x", 0, "a .txt or an .art file"},
  };
  for (const Case& c : cases) {
    Problems problems;
    const auto logo = kit::LoadLogo(c.file, c.text, problems);
    EXPECT_EQ(logo.has_value(), std::string(c.problem).empty()) << c.name;
    EXPECT_NE(FirstMessage(problems).find(c.problem), std::string::npos)
        << c.name << ": " << FirstMessage(problems);
    if (logo) {
      EXPECT_EQ(logo->size(), c.lines) << c.name;
    }
  }
  Problems problems;
  // Each block glyph shrinks from three UTF-8 bytes to one byte of code page 437. The CR goes with
  // the line end, but the two blanks before it stay.
  EXPECT_EQ(kit::LoadLogo("L.TXT", "▄▄ THE  \r\n", problems)->front(), "\xDC\xDC THE  ");
}

}  // namespace

namespace {

// Opened in binary because the pictures hold control bytes and line ends that must not be
// translated. A fixture that is missing reads as an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QM_FIXTURE_DIR) + "/kits/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An .ANS saved as the art editors save one (a reset, an SGR at each colour
// change, blank runs skipped with cursor forward, full rows left to wrap,
// the far cell reached by a cursor position, SUB, a SAUCE comment and record
// saying iCE colours) shows what its raw cells, the editor's view, show.
TEST(KitAns, AnEditorsPictureShowsAsTheEditorShowsIt) {
  // Both loads report into the same list, so one check below shows that neither of them gave even
  // a warning.
  Problems problems;
  const auto ans = kit::LoadPicture("editor_ice.ans", Fixture("editor_ice.ans"), problems);
  const auto bin = kit::LoadPicture("editor_ice.bin", Fixture("editor_ice.bin"), problems);
  ASSERT_TRUE(ans && bin) << FirstMessage(problems);
  EXPECT_TRUE(problems.All().empty()) << FirstMessage(problems);
  EXPECT_TRUE(ans->ice_colors);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(At(*ans, col, row), At(*bin, col, row)) << "column " << col << ", row " << row;
  }
  // These two cells are checked against fixed values, because the loop would also pass if both
  // files were read wrongly in the same way. In 0xCE the high half C is red 4 plus the top bit 8.
  EXPECT_EQ(At(*ans, 32, 1), std::make_pair(uint8_t{0xFE}, uint8_t{0xCE}))
      << "yellow on bright red, the background only iCE colours give";
  EXPECT_EQ(At(*ans, 70, 25), std::make_pair(uint8_t{'b'}, uint8_t{0x0A}));
}

}  // namespace
