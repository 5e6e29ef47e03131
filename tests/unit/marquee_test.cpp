/*
 * Runs qm::Marquee on a test machine and checks the text cells, the keyboard lamps and the timing
 * it leaves behind. A step moves the window's cells one column left, puts the next character of
 * the text into the right-hand column and moves the lamp chaser on by one. A waiting key ends the
 * run but stays unread, so each test sets up its key before the call, either typed beforehand for
 * a single step or through KeyAfterSteps for a given number. The recorded frames show the states
 * in between.
 */
#include "screen/marquee.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/program.h"
#include "menu/app_menu.h"
#include "support/marquee_timing.h"
#include "support/test_machine.h"

namespace {

using pc::Machine;
using qmtest::KeyAfterSteps;
using qmtest::kMs;
using qmtest::RetraceStartAtOrBefore;
using qmtest::StepEnd;
using qmtest::TestMachine;

void RunMenuMarquee(TestMachine& t, std::string_view text, uint16_t delay_ms = 25) {
  qm::Marquee(t.program, 19, 3, 77, 14, delay_ms, text);
}

// Row 19 with a different character and attribute in every column.
void MarkRow19(TestMachine& t) {
  for (int x = 1; x <= 80; ++x) {
    // The characters run from 34 to 113 and the attributes from 0x11 to 0x60 without a repeat, so
    // a cell that moved by the wrong distance cannot look right.
    t.cells().Char(x, 19) = static_cast<uint8_t>('!' + x);
    t.cells().Attr(x, 19) = static_cast<uint8_t>(0x10 + x);
  }
}

TEST(Marquee, KeyWaitingAtEntryStillGivesOneStepAndStaysUnread) {
  TestMachine t;
  MarkRow19(t);
  const pc::TextCells before = t.cells();
  t.backend.Type("q");
  ASSERT_TRUE(t.con().KeyPressed());
  RunMenuMarquee(t, "ABC");
  // The loop stops at 76, which takes what was in column 77; column 77 itself gets the new
  // character.
  for (int x = 3; x <= 76; ++x) {
    EXPECT_EQ(t.cells().Char(x, 19), before.Char(x + 1, 19)) << "column " << x;
    EXPECT_EQ(t.cells().Attr(x, 19), before.Attr(x + 1, 19)) << "moving cells keep their own";
  }
  EXPECT_EQ(t.cells().Char(77, 19), 'A');
  EXPECT_EQ(t.cells().Attr(77, 19), 14);
  EXPECT_EQ(t.program.state.LedIndex, 1) << "one step: the chaser moved once";
  EXPECT_EQ(t.con().ReadKey(), 'q');
}

TEST(Marquee, DescriptionRepeatsAfterIts81stCharacterAndTheWindowEdgesStay) {
  TestMachine t;
  MarkRow19(t);
  for (int x = 1; x <= 80; ++x) t.cells().Char(x, 18) = 'r';
  const pc::TextCells before = t.cells();
  const std::string text(qm::MenuDescriptions[0]);
  ASSERT_EQ(text.size(), 81u);
  // More steps than the window's 75 columns, so no marked cell is left in it, and two more than
  // the text's 81 characters, so the text has begun again.
  constexpr int kSteps = 83;
  KeyAfterSteps(t, kSteps, 25, {'x', 0x2D});
  RunMenuMarquee(t, text);
  // Step n puts character (n - 1) mod 81 into column 77.
  std::string want;
  // Column 77 holds the newest character and each column to the left one that entered a step
  // earlier. For x = 77 the index is 82 % 81 = 1, for x = 76 it is 0, and for x = 75 it is 80, the
  // end of the text.
  for (int x = 3; x <= 77; ++x) want += text[(kSteps - 1 - (77 - x)) % 81];
  EXPECT_EQ(t.RowText(19, 3, 77), want);
  EXPECT_EQ(t.RowText(19, 74, 77), "\xFE  B") << "81st, 80th ... then the 1st and 2nd again";
  for (int x = 3; x <= 77; ++x) ASSERT_EQ(t.cells().Attr(x, 19), 14) << "column " << x;

  auto frames = t.backend.Frames();
  // The screen as it stands after the call is added, so that the last state is checked along with
  // the recorded ones.
  frames.push_back({t.machine.NowNs(), t.cells(), {}, 0});
  ASSERT_GE(frames.size(), static_cast<std::size_t>(kSteps));
  // Every frame is checked and not just the last, so a write outside the window shows even if it
  // is put right later.
  for (const auto& f : frames) {
    for (int x : {1, 2, 78, 79, 80}) {
      ASSERT_EQ(f.cells.Char(x, 19), before.Char(x, 19)) << "column " << x;
      ASSERT_EQ(f.cells.Attr(x, 19), before.Attr(x, 19)) << "column " << x;
    }
    for (int y = 1; y <= 25; ++y) {
      if (y == 19) continue;
      for (int x = 1; x <= 80; ++x) ASSERT_EQ(f.cells.Char(x, y), before.Char(x, y));
    }
  }
}

// With left and right both 10 there is nothing to move, and the cells on either side must not be
// drawn in.
TEST(Marquee, WindowOfOneColumnOnlyTakesTheEnteringCharacter) {
  TestMachine t;
  MarkRow19(t);
  const pc::TextCells before = t.cells();
  t.backend.Type("q");
  ASSERT_TRUE(t.con().KeyPressed());
  qm::Marquee(t.program, 19, 10, 10, 0x4E, 25, "Z");
  for (int x = 1; x <= 80; ++x) {
    if (x == 10) continue;
    EXPECT_EQ(t.cells().Char(x, 19), before.Char(x, 19));
  }
  EXPECT_EQ(t.cells().Char(10, 19), 'Z');
  EXPECT_EQ(t.cells().Attr(10, 19), 0x4E);
}

TEST(Marquee, ChaserLightsOneLampPerStepAndClearsTheRestOfTheByte) {
  struct Case {
    uint8_t led_index;
    uint8_t flags;
    uint8_t next_index;
  } cases[] = {{0, 0x10, 1}, {1, 0x20, 2}, {2, 0x40, 0}};
  for (const Case& c : cases) {
    TestMachine t;
    // All bits start set, so the check for exactly one lamp bit also proves that the step cleared
    // the others.
    t.con().SetKeyboardFlags(0xFF);
    t.program.state.LedIndex = c.led_index;
    t.backend.Type("q");
    ASSERT_TRUE(t.con().KeyPressed());
    RunMenuMarquee(t, "A");
    EXPECT_EQ(t.con().KeyboardFlags(), c.flags) << "LedIndex " << int(c.led_index);
    EXPECT_EQ(t.machine.keyboard.Lamps(), c.flags) << "the lamps follow at once";
    EXPECT_EQ(t.program.state.LedIndex, c.next_index);
  }
}

TEST(Marquee, LampsRunNumCapsScrollAndCarryOnAcrossCalls) {
  TestMachine t;
  t.program.state.LedIndex = 1;
  KeyAfterSteps(t, 7, 25, {'x', 0x2D});
  RunMenuMarquee(t, "A");
  std::vector<int> lamps;
  for (const auto& f : t.backend.Frames()) lamps.push_back(f.lamps);
  EXPECT_EQ(lamps, (std::vector<int>{0x20, 0x40, 0x10, 0x20, 0x40, 0x10, 0x20}));
  // Seven steps from index 1 give 8, and 8 mod 3 is 2.
  EXPECT_EQ(t.program.state.LedIndex, 2);
  // Takes the x that the first call left unread, so that the q is the key that ends the second
  // one.
  t.con().ReadKey();

  // The next call goes on from where the chaser stopped.
  t.backend.Type("q");
  ASSERT_TRUE(t.con().KeyPressed());
  RunMenuMarquee(t, "A");
  EXPECT_EQ(t.con().KeyboardFlags(), 0x40);
}

TEST(Marquee, ShiftControlAndAltStatesAreGoneAtTheNextStep) {
  TestMachine t;
  t.program.state.LedIndex = 1;
  t.backend.Wait(100);
  t.backend.ToggleLock(pc::kbflag::kLeftShift | pc::kbflag::kCtrl | pc::kbflag::kAlt |
                       pc::kbflag::kInsert);
  t.backend.Wait(100);
  t.backend.Type("q");
  RunMenuMarquee(t, "A");
  // The test does not fix the number of steps, so any one of the three lamps will do, but no other
  // bit may be left beside it.
  const uint8_t f = t.con().KeyboardFlags();
  EXPECT_TRUE(f == 0x10 || f == 0x20 || f == 0x40) << "flags " << int(f);
}

TEST(Marquee, EveryStepIsItsDelayPlusTheWaitForTheNextRetraceStart) {
  // The retrace is the last part of a frame, so it starts this far into it. In the last case the
  // delay ends 10 ns after that point, which is too late for this retrace.
  constexpr int64_t kRetraceStart = Machine::kFrameNs - Machine::kRetraceNs;
  struct Case {
    uint16_t delay_ms;
    int64_t start_ns;
    const char* what;
  } cases[] = {
      {25, 0, "slow, from a frame start"},
      {10, 0, "fast, from a frame start"},
      {10, 3 * Machine::kFrameNs + 5 * kMs, "fast, from mid-frame"},
      // The delay ends just inside a retrace: the step waits for the next one.
      {10, 5 * Machine::kFrameNs + kRetraceStart - 10 * kMs + 10, "delay ending in a retrace"},
  };
  for (const Case& c : cases) {
    TestMachine t;
    if (c.start_ns > 0) t.backend.SleepUntil(c.start_ns);
    // Frames recorded before the call are not part of the run and are left out by this count.
    const std::size_t first = t.backend.Frames().size();
    KeyAfterSteps(t, 12, c.delay_ms, {'x', 0x2D});
    RunMenuMarquee(t, "ABCDEFG", c.delay_ms);
    const auto& frames = t.backend.Frames();
    // A step's row is presented when the next step begins its delay, at the
    // latest by the end of the retrace in which the row moved.
    ASSERT_EQ(frames.size() - first, 12u) << c.what;
    int64_t prev = c.start_ns;
    // The frame at first is presented before any movement, so the first move is seen in the one
    // after it. Twelve frames therefore time eleven steps; the clock after the call times the
    // twelfth.
    for (std::size_t i = first + 1; i < frames.size(); ++i) {
      const int64_t moved = RetraceStartAtOrBefore(frames[i].time_ns);
      EXPECT_LE(frames[i].time_ns - moved, Machine::kRetraceNs) << c.what;
      EXPECT_GE(moved - prev, c.delay_ms * kMs) << c.what << ", step " << i - first;
      EXPECT_EQ(moved, StepEnd(prev, c.delay_ms)) << c.what << ", step " << i - first;
      // The next delay counts from the retrace start at which this step ended, not from the time
      // its frame was presented.
      prev = moved;
    }
    EXPECT_EQ(t.machine.NowNs(), StepEnd(prev, c.delay_ms)) << c.what;
  }
}

}  // namespace
