/*
 * Feeds byte strings to a model terminal in two dialects, modern and ANSI-BBS, and checks what it
 * then holds: cells, palette, cursor, scroll count and the text of its complaints. Feed takes
 * bytes in pieces of whatever size and carries a half-read sequence over to the next call, so
 * Unfinished() and Unexpected() answer different questions: whether more bytes are due, and
 * whether something was not understood. The tests go from cut input through the differences
 * between the dialects and the reports to long random input. Each works on terminals of its own,
 * so no state passes between tests.
 */
#include "support/model_terminal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using qmtest::ModelTerminal;
using qmtest::TermColor;
using Dialect = ModelTerminal::Dialect;

// Everything the model terminal is told, as one comparable text.
std::string State(const ModelTerminal& t) {
  std::string s;
  for (int y = 1; y <= t.rows(); ++y) {
    for (int x = 1; x <= t.columns(); ++x) {
      const ModelTerminal::Cell& c = t.At(x, y);
      // Shown() turns a colour into what the palette makes of it, so two states match when they
      // look the same, whichever way the colour was set.
      s += std::to_string(c.glyph) + ":" + std::to_string(t.Shown(c.fg, true)) + "/" +
           std::to_string(t.Shown(c.bg, false)) + (c.blink ? "b " : " ");
    }
  }
  // Bit 31 stands for an entry that was never set. An RGB value such as 0x102030 needs only 24
  // bits, so it cannot be mistaken for one.
  for (int i = 0; i < 256; ++i) s += std::to_string(t.PaletteEntry(i).value_or(1u << 31)) + ",";
  return s + " at " + std::to_string(t.cursor_x()) + "," + std::to_string(t.cursor_y()) +
         " modes " + std::to_string(t.ModeSet(25)) + std::to_string(t.ModeSet(2026)) + " " +
         t.Unexpected();
}

// What each dialect is written, cut anywhere (inside a sequence, inside a
// UTF-8 character), shows the same as when it comes whole.
TEST(ModelTerminal, InputCutAnywhereShowsTheSame) {
  const std::pair<Dialect, std::string> streams[] = {
      {Dialect::kModern,
       "\x1b[?2026h\x1b[0m\x1b[H\x1b[2J\x1b[38;2;1;2;3;48;5;200m\xe2\x96\x91\xc3\xa9x"
       "\x1b]4;1;rgb:aa/00/55;9;rgb:f/ffff/80\x1b\\\x1b]P3a0b0c0\x1b[3;70H\x1b[1;34mA\x1b[22;94mB"
       "\x1b[39;49m\r\nC\x1b[5CD\x1b]104;9\x07\x1b[?2026l"},
      {Dialect::kAnsiBbs,
       "\x1b[0m\x1b[2J\x1b[H\x1b[?25l\x1b[?33h\x1b[1;5;31;44m\xdb\xb1\x01\x1b[0;32;40mxy"
       "\x1b]4;6;rgb:12/34/56\x1b\\\x1b[25;79HZ\x1b[25;79H\x1b[@Y\x1b[12;3H\x1b[2C\x1b[K"},
  };
  for (const auto& [dialect, bytes] : streams) {
    ModelTerminal whole(dialect);
    whole.Feed(bytes);
    // The whole feed has to be understood and complete first, or the comparisons below could agree
    // on a stream the terminal had rejected.
    EXPECT_EQ(whole.Unexpected(), "");
    EXPECT_FALSE(whole.Unfinished());
    EXPECT_EQ(whole.scrolls(), 0);
    ModelTerminal bytewise(dialect);
    // One byte per call makes every possible cut at once. The view points at the loop's own copy
    // of the byte, which lasts only for this round.
    for (const char c : bytes) bytewise.Feed(std::string_view(&c, 1));
    EXPECT_EQ(State(bytewise), State(whole));
    std::mt19937 rng(3);
    // Pieces of 1 to 9 bytes leave some sequences whole and split others. The last piece may ask
    // for more than is left: substr shortens it, and the overshoot of at ends the loop. The fixed
    // seed makes a failing round repeat.
    for (int round = 0; round < 50; ++round) {
      ModelTerminal pieces(dialect);
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = 1 + rng() % 9;
        pieces.Feed(std::string_view(bytes).substr(at, n));
        at += n;
      }
      ASSERT_EQ(State(pieces), State(whole)) << "round " << round;
    }
  }
}

// What the two dialects do differently, and that each shows what it was told.
TEST(ModelTerminal, SpeaksBothDialects) {
  ModelTerminal modern(Dialect::kModern), bbs(Dialect::kAnsiBbs);
  const std::string bright = "\x1b[1;31;44mA\x1b[5mB";
  modern.Feed(bright);
  // Mode 33 has to be on before the blink arrives. Bold adds 8 to the foreground in both dialects,
  // 1 becoming 9; with this mode blink adds 8 to the background instead of blinking, 4 becoming
  // 12.
  bbs.Feed("\x1b[?33h" + bright);
  EXPECT_EQ(modern.At(1, 1).fg, TermColor::Index(9)) << "bold is the bright colour";
  EXPECT_EQ(bbs.At(1, 1).fg, TermColor::Index(9));
  EXPECT_EQ(modern.At(2, 1).bg, TermColor::Index(4));
  EXPECT_TRUE(modern.At(2, 1).blink);
  EXPECT_EQ(bbs.At(2, 1).bg, TermColor::Index(12)) << "iCE colours: blink is a bright background";
  EXPECT_FALSE(bbs.At(2, 1).blink);

  modern.Feed("\x1b[0m\x1b[2J");
  bbs.Feed("\x1b[0m\x1b[2J");
  EXPECT_EQ(modern.At(1, 1).bg, TermColor{}) << "the terminal's own default";
  EXPECT_EQ(bbs.At(1, 1).bg, TermColor::Index(0)) << "ANSI-BBS resets to white on black";
  EXPECT_EQ(bbs.At(1, 1).fg, TermColor::Index(7));

  // The bottom-right cell: an ANSI-BBS terminal scrolls as soon as it is
  // written; a modern one waits for the next glyph.
  modern.Feed("\x1b[25;80HE");
  // The scroll moves the E up with its row, so it is found in row 24 although it was written in
  // row 25.
  bbs.Feed("\x1b[25;80HE");
  EXPECT_EQ(bbs.scrolls(), 1);
  EXPECT_EQ(bbs.At(80, 24).glyph, U'E');
  EXPECT_EQ(modern.scrolls(), 0);
  EXPECT_EQ(modern.At(80, 25).glyph, U'E');
  // ESC[0m leaves the pending wrap alone. The F then wraps, scrolls the screen once and lands in
  // column 1 of the new bottom row.
  modern.Feed("\x1b[0mF");
  EXPECT_EQ(modern.scrolls(), 1) << "colours do not end the wait";
  EXPECT_EQ(modern.At(1, 25).glyph, U'F');

  // Bytes: UTF-8 against CP437.
  modern.Feed("\x1b[H\xe2\x96\x88");
  bbs.Feed("\x1b[H\xdb");
  EXPECT_EQ(modern.At(1, 1).glyph, U'\u2588');
  EXPECT_EQ(bbs.At(1, 1).glyph, U'\u2588');
  EXPECT_EQ(modern.Unexpected(), "");
  EXPECT_EQ(bbs.Unexpected(), "");

  // The palette: a colour index shows the entry set for it, else the
  // terminal's own colour (no RGB value).
  modern.Feed("\x1b]4;3;rgb:10/20/30\x1b\\");
  EXPECT_EQ(modern.Shown(TermColor::Index(3), true), 0x102030u);
  // An index without an entry shows as kOwnColor plus the index, so unset colours still differ
  // from one another.
  EXPECT_EQ(modern.Shown(TermColor::Index(4), true), ModelTerminal::kOwnColor + 4);
  // ESC]R stands without a terminator and clears the entries, so entry 3 has no value afterwards.
  modern.Feed("\x1b]R");
  EXPECT_FALSE(modern.PaletteEntry(3));
}

// Whatever the terminal does not understand is reported, never lost.
TEST(ModelTerminal, ReportsWhatItDoesNotUnderstand) {
  struct Case {
    Dialect dialect;
    std::string bytes;
    std::string reported;  // part of Unexpected()
  } cases[] = {
      {Dialect::kModern, "\x1b[3g", "ESC[3g: a control sequence it does not know"},
      {Dialect::kModern, "\x1b[?1049h", "ESC[?1049h: a mode it does not know"},
      {Dialect::kModern, "\x1b[>0q", "a query or mode it does not take"},
      {Dialect::kModern, "\x1b[38;2;1;2m", "a colour or attribute it does not know"},
      {Dialect::kModern, "\x1b[38;5;300m", "a colour or attribute it does not know"},
      {Dialect::kModern, "\x1b[1:2m", "parameters it does not read"},
      {Dialect::kModern, "\x1b]0;title\x07", "an OSC it does not know"},
      {Dialect::kModern, "\x1b]4;1;#ffffff\x1b\\", "a palette entry it does not read"},
      {Dialect::kModern, "\x1bP+q5463\x1b\\", "a control string it does not take"},
      {Dialect::kModern,
       "\x1b"
       "7",
       "ESC7: an escape sequence it does not know"},
      {Dialect::kModern, "\x1b[12\x1b[H", "ESC[12: cut short"},
      {Dialect::kModern, "\x1b[12\nx", "ESC[12: cut short"},
      {Dialect::kModern, "\xff", "\\xff: not UTF-8"},
      {Dialect::kModern, "\xc0\xaf", "not UTF-8"},
      {Dialect::kModern, "\xe2\x96x", "\\xe2\\x96: a UTF-8 character cut short"},
      {Dialect::kModern, "\x01", "\\x01: a control it passes over"},
      {Dialect::kModern, "\x1b[999999999999;1H", "a move off the screen"},
      {Dialect::kAnsiBbs, "\x1b[22m", "no such colour or attribute on an ANSI-BBS terminal"},
      {Dialect::kAnsiBbs, "\x1b[38;2;1;2;3m", "no such colour or attribute on an ANSI-BBS"},
      {Dialect::kAnsiBbs, "\x1b[26;1H", "a move off the screen"},
  };
  // A new terminal for each case keeps the report of an earlier one from satisfying a later check.
  for (const Case& c : cases) {
    ModelTerminal term(c.dialect);
    term.Feed(c.bytes);
    EXPECT_NE(term.Unexpected().find(c.reported), std::string::npos)
        << "fed " << ::testing::PrintToString(c.bytes) << ", reported: " << term.Unexpected();
  }
  ModelTerminal cut(Dialect::kModern);
  cut.Feed("\x1b]4;1;rgb:00");
  EXPECT_TRUE(cut.Unfinished());
  EXPECT_EQ(cut.Unexpected(), "") << "not yet: it may go on";
}

// Megabytes of anything, in pieces, and sequences that never end: the
// terminal stays whole, its cursor on the screen.
TEST(ModelTerminal, TakesAnyBytes) {
  std::mt19937 rng(11);
  for (const Dialect dialect : {Dialect::kModern, Dialect::kAnsiBbs}) {
    ModelTerminal term(dialect, 20, 5);
    // Mostly bytes that start, continue or end sequences, so that random text gets deep into the
    // parser. Taking 1 off sizeof leaves out the literal's closing NUL.
    static constexpr char kAlphabet[] = "\x1b[];?0123456789mHJK@CP\\\x07\x18\r\n\x80\xc3\xe2\xff ";
    // 2000 pieces of 1000 bytes make two million bytes for each dialect. The small 20x5 screen
    // brings its edges into play often.
    for (int piece = 0; piece < 2000; ++piece) {
      std::string bytes;
      for (int i = 0; i < 1000; ++i) bytes += kAlphabet[rng() % (sizeof kAlphabet - 1)];
      term.Feed(bytes);
      ASSERT_GE(term.cursor_x(), 1);
      ASSERT_LE(term.cursor_x(), 20);
      ASSERT_GE(term.cursor_y(), 1);
      ASSERT_LE(term.cursor_y(), 5);
    }
    term.Feed("\x1b]4;1;" + std::string(1 << 20, '1') + "\x1b\\");
    EXPECT_NE(term.Unexpected().find("not understood"), std::string::npos);
    term.Feed("\x1b\\\x1b[H");
    EXPECT_FALSE(term.Unfinished());
  }
  // The random bytes may have left the other terminals inside a sequence. A new one surely reads
  // this as an OSC from its first byte, so the exact complaint can be checked.
  ModelTerminal endless(Dialect::kModern);
  endless.Feed("\x1b]4;1;" + std::string(1 << 20, '1') + "\x1b\\");
  EXPECT_NE(endless.Unexpected().find("too long for an OSC"), std::string::npos);
}

}  // namespace
