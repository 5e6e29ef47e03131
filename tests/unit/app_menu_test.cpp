/*
 * Drives the menu on a simulated machine: a test queues keys with the backend, runs MenuStep, and
 * reads its return value, Selection, LedIndex and the screen. MenuStep runs the marquee until a
 * key comes, then moves the selection or returns 13 or 27, and DrawMenu paints the band of titles.
 * Time is the machine's own, so the moment of each marquee step can be checked exactly.
 */
#include "menu/app_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app_kind.h"
#include "support/marquee_timing.h"
#include "support/test_machine.h"

namespace {

using pc::Machine;
using qmtest::KeyAfterSteps;
using qmtest::kMs;
using qmtest::RetraceStartAtOrBefore;
using qmtest::StepEnd;
using qmtest::TestMachine;

// Second codes of the extended arrow keys. They equal the letters H (72) and P (80), so typing
// those capitals moves the selection too.
constexpr uint8_t kUp = 72, kDown = 80;

// A screen no drawing of the menu makes: every cell differs from its neighbours.
void FillWithPattern(TestMachine& t) {
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // Characters run from 48 to 111 and attributes from 0x40 to 0x4F, so no cell starts with a
      // blank, 0x3B, 0x0F or a black background, and a painted cell is told from an untouched one.
      // Cell (1, 1) gets '4' on 0x42.
      t.cells().Char(x, y) = static_cast<uint8_t>('0' + (x + 3 * y) % 64);
      t.cells().Attr(x, y) = static_cast<uint8_t>(0x40 | ((x + y) % 16));
    }
  }
}

bool InBand(int kind, int selection) {
  // With the selection at an end this also accepts kind -1 or 7, so the caller checks for 0 to 6
  // as well.
  return kind >= selection - 1 && kind <= selection + 1;
}

// What DrawMenu must leave: row 19 blank on black in columns 1-77, the band
// around `selection` in columns 1-78, and every other cell as it was.
void ExpectDrawn(const pc::TextCells& now, const pc::TextCells& before, int selection) {
  for (int y = 1; y <= 25; ++y) {
    // Kinds 0 to 6 sit on rows 11 to 17; with selection 3 the band covers rows 13 to 15.
    const int kind = y - 11;
    for (int x = 1; x <= 80; ++x) {
      const uint8_t ch = now.Char(x, y), attr = now.Attr(x, y);
      if (y == 19 && x <= 77) {
        ASSERT_EQ(ch, ' ') << "row 19, column " << x;
        // A blank shows no foreground colour, so only the background bits are held to a value.
        ASSERT_EQ(attr & 0x70, 0) << "row 19, column " << x << ": black background";
      } else if (kind >= 0 && kind <= 6 && InBand(kind, selection) && x <= 78) {
        ASSERT_EQ(ch, static_cast<uint8_t>(qm::MenuTitles[kind][x - 1])) << "row " << y;
        ASSERT_EQ(attr, kind == selection ? 0x3B : 0x0F) << "row " << y << ", column " << x;
      } else {
        ASSERT_EQ(ch, before.Char(x, y)) << "untouched cell (" << x << ", " << y << ")";
        ASSERT_EQ(attr, before.Attr(x, y)) << "untouched cell (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(AppMenu, TablesHaveTheirFixedShapes) {
  for (int k = 0; k < qm::kAppKinds; ++k) {
    const std::string_view title = qm::MenuTitles[k];
    const std::string_view desc = qm::MenuDescriptions[k];
    EXPECT_EQ(title.size(), 78u) << k;
    EXPECT_EQ(desc.size(), 81u) << k;
    EXPECT_EQ(desc.front(), ' ') << k;
    EXPECT_EQ(desc.substr(79), "\xFE ") << "each description ends on the block and a blank";
    EXPECT_EQ(desc[78], ' ') << "blanks up to the 79th character " << k;
  }
}

TEST(AppMenu, BandFollowsEveryArrowAndIsRepaintedWhenClamped) {
  for (int s = 0; s <= 6; ++s) {
    for (uint8_t scan : {kUp, kDown}) {
      // Up from 0 stays at 0 and down from 6 stays at 6; the selection does not wrap around.
      const int want = std::clamp(s + (scan == kDown ? 1 : -1), 0, 6);
      TestMachine t;
      t.program.state.Selection = static_cast<int16_t>(s);
      t.backend.Extended(scan);
      EXPECT_EQ(qm::MenuStep(t.program), 0);
      ASSERT_EQ(t.program.state.Selection, want) << "from " << s << " scan " << int(scan);
      // The pattern goes in after MenuStep, which draws the marquee, so the comparison sees
      // DrawMenu's work alone.
      FillWithPattern(t);
      const pc::TextCells before = t.cells();
      qm::DrawMenu(t.program);
      SCOPED_TRACE("from " + std::to_string(s) + " scan " + std::to_string(scan));
      ExpectDrawn(t.cells(), before, want);
    }
  }
}

TEST(AppMenu, KeysAreJudgedByTheirCodeAlone) {
  struct Case {
    // Character code, then scan code. A key with 0 in the first is read in two steps and judged by
    // the second, which is why {0, 27} acts as Esc.
    pc::KeyStroke key;
    uint8_t result;
    int selection;  // from 3
    const char* what;
  } cases[] = {
      {{0, kUp}, 0, 2, "up arrow"},
      {{0, kDown}, 0, 4, "down arrow"},
      {{'H', 0x23}, 0, 2, "a typed H"},
      {{'P', 0x19}, 0, 4, "a typed P"},
      {{'h', 0x23}, 0, 3, "a lower-case h"},
      {{13, 0x1C}, 13, 3, "Enter"},
      {{27, 0x01}, 27, 3, "Esc"},
      {{'x', 0x2D}, 0, 3, "an ordinary key"},
      {{0, 75}, 0, 3, "left arrow"},
      {{0, 71}, 0, 3, "Home"},
      {{0, 27}, 27, 3, "an extended key whose second code is 27"},
  };
  for (const Case& c : cases) {
    TestMachine t;
    t.program.state.Selection = 3;
    t.backend.Key(c.key);
    EXPECT_EQ(qm::MenuStep(t.program), c.result) << c.what;
    EXPECT_EQ(t.program.state.Selection, c.selection) << c.what;
    // A second code left behind would be taken for a key of its own by the next step.
    EXPECT_FALSE(t.con().KeyPressed()) << c.what << ": every code of the key is taken";
  }
}

TEST(AppMenu, LowerCaseLettersMoveWhileTheChaserLightsCapsLock) {
  struct Case {
    uint8_t led_index;  // the first step lights 0x10 << led_index
    char typed;
    int selection;  // from 3
  } cases[] = {{2, 'h', 2}, {2, 'p', 4}, {1, 'h', 3}, {0, 'p', 3}, {2, 'H', 3}};
  // Index 2 lights 0x40, the Caps Lock flag, which turns a typed h into H (72) and moves up, but
  // turns a typed H into h, which moves nothing. Indexes 1 and 0 light 0x20 and 0x10, which leave
  // the case alone.
  for (const Case& c : cases) {
    TestMachine t;
    t.program.state.Selection = 3;
    t.program.state.LedIndex = c.led_index;
    t.backend.Type(std::string(1, c.typed));
    EXPECT_EQ(qm::MenuStep(t.program), 0);
    EXPECT_EQ(t.program.state.Selection, c.selection)
        << c.typed << " with LedIndex " << int(c.led_index);
  }
}

TEST(AppMenu, ArrowCostsOneMoreMarqueeStepThanAnOrdinaryKey) {
  struct Outcome {
    std::string text;
    std::vector<uint8_t> attrs;
    uint8_t led_index;
  };
  auto run = [](pc::KeyStroke key) {
    TestMachine t;
    t.program.state.Selection = 2;
    t.program.state.LedIndex = 1;
    // The key arrives after six marquee steps in both runs, so any difference between them is what
    // the key itself costs.
    KeyAfterSteps(t, 6, 25, key);
    qm::MenuStep(t.program);
    Outcome o{t.RowText(19, 3, 77), {}, t.program.state.LedIndex};
    for (int x = 3; x <= 77; ++x) o.attrs.push_back(t.cells().Attr(x, 19));
    return o;
  };
  const Outcome plain = run({'x', 0x2D});
  const Outcome arrow = run({0, kDown});
  // Columns 3 to 77 make 75 characters, so offset 69 picks the last six, one for each step.
  EXPECT_EQ(plain.text.substr(69), " Quill") << "six steps of the scriptor description";
  EXPECT_EQ(arrow.text.substr(0, 74), plain.text.substr(1)) << "one more shift left";
  // Every description starts with a blank, as the table test checks, so a blank here shows the
  // marquee starting over after the move.
  EXPECT_EQ(arrow.text.back(), ' ') << "the description's first character enters again";
  EXPECT_EQ(arrow.attrs.back(), 14);
  EXPECT_EQ(arrow.led_index, (plain.led_index + 1) % 3) << "the chaser moved once more";
}

TEST(AppMenu, MarqueeSpeedFollowsSoundOn) {
  struct Case {
    bool sound_on;
    uint16_t step_ms;
  } cases[] = {{true, 10}, {false, 25}};
  for (const Case& c : cases) {
    TestMachine t;
    t.program.state.SoundOn = c.sound_on;
    t.backend.Wait(400);
    t.backend.Type("x");
    qm::MenuStep(t.program);
    const auto& frames = t.backend.Frames();
    ASSERT_GE(frames.size(), 10u);
    // Each frame's time is taken back to the start of its retrace, and frame 1 is the baseline, so
    // gaps are measured from frame 2 on.
    int64_t prev = RetraceStartAtOrBefore(frames[1].time_ns);
    for (std::size_t i = 2; i < frames.size(); ++i) {
      const int64_t moved = RetraceStartAtOrBefore(frames[i].time_ns);
      // The delay gives only a lower bound, because a step also waits for the retrace; StepEnd
      // gives the exact moment.
      EXPECT_GE(moved - prev, c.step_ms * kMs) << "step " << i;
      EXPECT_EQ(moved, StepEnd(prev, c.step_ms)) << "step " << i;
      prev = moved;
    }
  }
}

TEST(AppMenu, CtrlCTypedAheadBreaksAtTheNextStepAndALoneOneIsAKey) {
  {
    TestMachine t;
    // Both keys are waiting at once: the first step ends on the x, and the second finds the Ctrl-C
    // in the buffer and halts instead of reading it as a key.
    t.backend.Paste("x\x03");
    EXPECT_EQ(qm::MenuStep(t.program), 0);
    try {
      qm::MenuStep(t.program);
      FAIL() << "expected the break path";
    } catch (const pc::Halt& h) {
      EXPECT_EQ(h.code, 255);
    }
  }
  {
    // Pressed while the marquee runs, it ends the step and is read like any key.
    TestMachine t;
    t.backend.Wait(200);
    t.backend.Type("\x03");
    EXPECT_EQ(qm::MenuStep(t.program), 0);
  }
}

TEST(AppMenu, PastedLineWaitsWholeInTheKeyboardBuffer) {
  TestMachine t;
  // Num Lock, unlike Caps Lock, does not flip the case of letters, so the text can be compared as
  // it was pasted.
  t.program.state.LedIndex = 1;  // Num Lock lit while the paste comes in
  std::string line;
  for (std::size_t i = 0; line.size() < pc::Keyboard::kCapacity; ++i) {
    // The literal has 33 characters, so the remainder never picks its closing null.
    line += "The quick brown fox, 0123456789; "[i % 33];
  }
  t.backend.Paste(line);
  EXPECT_EQ(qm::MenuStep(t.program), 0) << "the first key ends the step";
  ASSERT_EQ(t.machine.keyboard.Count(), line.size() - 1);
  std::string got;
  while (t.con().KeyPressed()) got += static_cast<char>(t.con().ReadKey());
  EXPECT_EQ(got, line.substr(1));
}

}  // namespace
