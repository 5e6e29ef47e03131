/*
 * Checks the text console on a simulated machine: output goes in through Write and the cursor and
 * colour calls, and the results are read from the screen cells and the cursor position. Keys are
 * queued with the backend and come out through ReadKey, with the keyboard flags applied on the
 * way. Delays and retrace waits move the machine's own clock, so times are compared exactly. The
 * break path shows up as a pc::Halt exception.
 */
#include "core/console.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace {

using qmtest::TestMachine;

TEST(Console, WriteWrapsAtColumn80AndScrollsOnRow25) {
  struct Case {
    int row;
    // The cursor wraps as soon as column 80 is written, not at the next character. From row 24 it
    // lands on row 25 without scrolling; from row 25 the screen has to move up.
    int want_x, want_y;
    bool scrolled;
  } cases[] = {{24, 1, 25, false}, {25, 1, 25, true}};
  for (const Case& c : cases) {
    TestMachine t;
    t.cells().Char(1, 2) = 'M';  // a marker on row 2 that a scroll moves to row 1
    t.con().GotoXY(1, static_cast<uint8_t>(c.row));
    t.con().Write(std::string(80, 'x'));
    EXPECT_EQ(t.con().WhereX(), c.want_x) << "row " << c.row;
    EXPECT_EQ(t.con().WhereY(), c.want_y) << "row " << c.row;
    EXPECT_EQ(t.cells().Char(1, 1) == 'M', c.scrolled) << "row " << c.row;
    if (c.scrolled) {
      EXPECT_EQ(t.RowText(24), std::string(80, 'x'));
      EXPECT_EQ(t.RowText(25), std::string(80, ' '));
    }
  }
}

TEST(Console, LineFeedOnRow25ScrollsAndFillsWithTextAttr) {
  TestMachine t;
  t.con().TextBackground(1);
  t.con().GotoXY(5, 25);
  t.con().WriteLine("ab");
  EXPECT_EQ(t.con().WhereX(), 1);
  EXPECT_EQ(t.con().WhereY(), 25);
  EXPECT_EQ(t.RowText(24, 5, 6), "ab");
  // The mask keeps the three background bits: colour 1 becomes 0x10 in the row the scroll brought
  // in.
  EXPECT_EQ(t.cells().Attr(1, 25) & 0x70, 0x10);
}

TEST(Console, BackspaceMovesLeftWithoutErasing) {
  TestMachine t;
  t.con().GotoXY(1, 3);
  t.con().Write("\b");
  // At column 1 a backspace has nowhere to go and does not climb to the row above.
  EXPECT_EQ(t.con().WhereX(), 1);
  t.con().Write("abc\b");
  // Three letters take the cursor to column 4 and the backspace to 3, where the Z then replaces
  // the c.
  EXPECT_EQ(t.con().WhereX(), 3);
  EXPECT_EQ(t.RowText(3, 1, 3), "abc");
  t.con().Write("Z");
  EXPECT_EQ(t.RowText(3, 1, 3), "abZ");
}

TEST(Console, BellBeepsAndLeavesCursor) {
  TestMachine t;
  t.con().GotoXY(7, 7);
  t.con().Write("\a");
  EXPECT_EQ(t.backend.Beeps(), 1);
  EXPECT_EQ(t.con().WhereX(), 7);
  EXPECT_EQ(t.cells().Char(7, 7), ' ');
}

TEST(Console, ControlBytesOtherThanFourAreGlyphs) {
  TestMachine t;
  t.con().GotoXY(1, 1);
  // The length is given because the string starts with a null byte, which would otherwise end it
  // at once.
  t.con().Write(std::string("\x00\x09\x1b\xff", 4));
  EXPECT_EQ(t.RowText(1, 1, 4), std::string("\x00\x09\x1b\xff", 4));
  EXPECT_EQ(t.con().WhereX(), 5);
}

TEST(Console, GotoXYOutsideTheScreenIsIgnored) {
  // Column 0, column 81, row 26 and row 0: one step past each edge.
  const int bad[][2] = {{0, 5}, {81, 5}, {5, 26}, {5, 0}};
  for (const auto& b : bad) {
    TestMachine t;
    t.con().GotoXY(10, 10);
    t.con().GotoXY(static_cast<uint8_t>(b[0]), static_cast<uint8_t>(b[1]));
    EXPECT_EQ(t.con().WhereX(), 10);
    EXPECT_EQ(t.con().WhereY(), 10);
  }
}

TEST(Console, TextColorAndBackgroundAttributes) {
  TestMachine t;
  t.con().TextBackground(0);
  t.con().TextColor(7);
  t.con().TextBackground(3);
  t.con().TextColor(14);
  // Background 3 goes into the high half and colour 14 into the low half, 0x30 + 0x0E, and setting
  // one leaves the other alone.
  EXPECT_EQ(t.con().TextAttr(), 0x3E);
  t.con().TextBackground(0);
  EXPECT_EQ(t.con().TextAttr(), 0x0E);
  t.con().TextColor(20);
  // Colours from 16 up set the blink bit: 20 is 16 + 4, which gives 0x80 + 0x04.
  EXPECT_EQ(t.con().TextAttr(), 0x84);
  t.con().TextColor(3);
  EXPECT_EQ(t.con().TextAttr(), 0x03) << "a colour below 16 clears the blink bit";
}

TEST(Console, ClrScrPaintsTextAttrAndHomesCursor) {
  TestMachine t;
  t.con().TextBackground(3);
  t.con().TextColor(11);
  t.con().GotoXY(40, 12);
  t.con().ClrScr();
  EXPECT_EQ(t.con().WhereX(), 1);
  EXPECT_EQ(t.con().WhereY(), 1);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(t.cells().Char(x, y), ' ');
      ASSERT_EQ(t.cells().Attr(x, y), 0x3B);
    }
  }
}

TEST(Console, InitConsoleTakesAttributeUnderCursorWithoutBlink) {
  TestMachine t;
  t.machine.cursor_x = 4;
  t.machine.cursor_y = 6;
  t.cells().Attr(4, 6) = 0x9E;
  t.con().InitConsole();
  // Dropping the top bit turns 0x9E into 0x1E.
  EXPECT_EQ(t.con().TextAttr(), 0x1E);
  EXPECT_EQ(t.con().WhereX(), 4);
  EXPECT_EQ(t.con().WhereY(), 6);
}

TEST(Console, ExtendedKeyComesInTwoReads) {
  TestMachine t;
  t.backend.Extended(72);
  t.backend.Type("H");
  EXPECT_TRUE(t.con().KeyPressed());
  EXPECT_EQ(t.con().ReadKey(), 0);
  // The second half of the extended key counts as a waiting key, so a loop on KeyPressed does not
  // lose it.
  EXPECT_TRUE(t.con().KeyPressed());
  EXPECT_EQ(t.con().ReadKey(), 72);
  EXPECT_EQ(t.con().ReadKey(), 'H') << "a capital H is 72 in one step";
  EXPECT_FALSE(t.con().KeyPressed());
}

TEST(Console, CapsLockInvertsTheCaseOfLetters) {
  struct Case {
    uint8_t flags;
    const char* typed;
    const char* read;
  } cases[] = {{0x00, "hP1", "hP1"}, {0x40, "hP1", "Hp1"}, {0x60, "ab", "AB"}, {0x10, "ab", "ab"}};
  // Bit 0x40 alone decides: 0x60 still flips letters, 0x10 does not, and the digit 1 is never
  // changed.
  for (const Case& c : cases) {
    TestMachine t;
    t.con().SetKeyboardFlags(c.flags);
    t.backend.Type(c.typed);
    std::string got;
    for (std::size_t i = 0; i < std::string_view(c.typed).size(); ++i) {
      got += static_cast<char>(t.con().ReadKey());
    }
    EXPECT_EQ(got, c.read) << "flags " << int(c.flags);
  }
}

TEST(Console, DelaySleepsOnTheMachineClock) {
  TestMachine t;
  const int64_t before = t.machine.NowNs();
  t.con().Delay(0);
  EXPECT_EQ(t.machine.NowNs(), before);
  t.con().Delay(1000);
  EXPECT_EQ(t.machine.NowNs() - before, 1'000'000'000);
}

TEST(Console, RetraceWaitsLandOnTheRightEdge) {
  using M = pc::Machine;
  TestMachine t;
  // The retrace is the last part of each frame, so it starts kRetraceNs before the frame ends.
  const int64_t retrace_start = M::kFrameNs - M::kRetraceNs;
  // From inside a retrace, WaitRetraceEnd ends that retrace...
  t.backend.SleepUntil(retrace_start + 10);
  t.con().WaitRetraceEnd();
  EXPECT_EQ(t.machine.NowNs(), M::kFrameNs);
  // ...and WaitRetraceStart waits for the next one.
  t.backend.SleepUntil(M::kFrameNs + retrace_start + 10);
  t.con().WaitRetraceStart();
  // Called 10 ns into the second frame's retrace, the wait must let that one finish and stop at
  // the start of the third frame's.
  EXPECT_EQ(t.machine.NowNs(), 2 * M::kFrameNs + retrace_start);
  EXPECT_TRUE(M::InRetrace(t.machine.NowNs()));
  // Bit 3 of port 0x3DA is the VGA vertical retrace flag, so the port has to agree with the clock.
  EXPECT_EQ(t.machine.In(0x3DA) & 0x08, 0x08);
}

TEST(Console, LampsFollowTheFlagByteWhenTheServiceRuns) {
  TestMachine t;
  t.con().SetKeyboardFlags(0x40);
  // Setting the flag byte does not touch the lamps; they change only when DosInputStatus runs.
  EXPECT_EQ(t.machine.keyboard.Lamps(), 0);
  t.con().DosInputStatus();
  EXPECT_EQ(t.machine.keyboard.Lamps(), 0x40);
}

TEST(Console, CtrlCFoundByDosInputStatusEndsWith255) {
  TestMachine t;
  t.backend.Type("\x03");
  t.con().GotoXY(1, 5);
  try {
    t.con().DosInputStatus();
    FAIL() << "expected the break path";
  } catch (const pc::Halt& h) {
    EXPECT_EQ(h.code, 255);
  }
  // The break path echoes ^C and ends the line before it throws, so the cursor is on row 6.
  EXPECT_EQ(t.RowText(5, 1, 2), "^C");
  EXPECT_EQ(t.con().WhereY(), 6);
}

TEST(Console, CtrlCIsAnOrdinaryKeyForReadKey) {
  TestMachine t;
  t.backend.Type("\x03");
  // ReadKey does not look for Ctrl-C, so the same key that halts DosInputStatus comes back here as
  // code 3.
  EXPECT_EQ(t.con().ReadKey(), 3);
}

TEST(Console, CtrlBreakEndsAtTheNextReadKey) {
  TestMachine t;
  t.backend.Type("ab");
  t.backend.Break();
  // Keys typed before the break are still handed out in order; the break takes effect only at the
  // read after them.
  EXPECT_EQ(t.con().ReadKey(), 'a');
  EXPECT_EQ(t.con().ReadKey(), 'b');
  EXPECT_THROW(t.con().ReadKey(), pc::Halt);
  EXPECT_FALSE(t.machine.keyboard.HasKey()) << "the break empties the keyboard buffer";
}

}  // namespace
