#include "menu/app_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/program.h"
#include "screen/screen_images.h"
#include "support/form_scripts.h"
#include "support/marquee_timing.h"
#include "support/test_machine.h"

namespace {

using pc::Machine;
using qmtest::KeyAfterSteps;
using qmtest::kMs;
using qmtest::RetraceStartAtOrBefore;
using qmtest::StepEnd;
using qmtest::TestMachine;

constexpr uint8_t kUp = 72, kDown = 80;

// A screen no drawing of the menu makes: every cell differs from its neighbours.
void FillWithPattern(TestMachine& t) {
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      t.cells().Char(x, y) = static_cast<uint8_t>('0' + (x + 3 * y) % 64);
      t.cells().Attr(x, y) = static_cast<uint8_t>(0x40 | ((x + y) % 16));
    }
  }
}

bool InBand(int kind, int selection) {
  return kind >= selection - 1 && kind <= selection + 1;
}

// What DrawMenu must leave: row 19 blank on black in columns 1-77, the band
// around `selection` in columns 1-78, and every other cell as it was.
void ExpectDrawn(const pc::TextCells& now, const pc::TextCells& before, int selection) {
  for (int y = 1; y <= 25; ++y) {
    const int kind = y - 11;
    for (int x = 1; x <= 80; ++x) {
      const uint8_t ch = now.Char(x, y), attr = now.Attr(x, y);
      if (y == 19 && x <= 77) {
        ASSERT_EQ(ch, ' ') << "row 19, column " << x;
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
      const int want = std::clamp(s + (scan == kDown ? 1 : -1), 0, 6);
      TestMachine t;
      t.program.state.Selection = static_cast<int16_t>(s);
      t.backend.Extended(scan);
      EXPECT_EQ(qm::MenuStep(t.program), 0);
      ASSERT_EQ(t.program.state.Selection, want) << "from " << s << " scan " << int(scan);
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
    EXPECT_FALSE(t.con().KeyPressed()) << c.what << ": every code of the key is taken";
  }
}

TEST(AppMenu, LowerCaseLettersMoveWhileTheChaserLightsCapsLock) {
  struct Case {
    uint8_t led_index;  // the first step lights 0x10 << led_index
    char typed;
    int selection;  // from 3
  } cases[] = {{2, 'h', 2}, {2, 'p', 4}, {1, 'h', 3}, {0, 'p', 3}, {2, 'H', 3}};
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
    KeyAfterSteps(t, 6, 25, key);
    qm::MenuStep(t.program);
    Outcome o{t.RowText(19, 3, 77), {}, t.program.state.LedIndex};
    for (int x = 3; x <= 77; ++x) o.attrs.push_back(t.cells().Attr(x, 19));
    return o;
  };
  const Outcome plain = run({'x', 0x2D});
  const Outcome arrow = run({0, kDown});
  EXPECT_EQ(plain.text.substr(69), " Quill") << "six steps of the scriptor description";
  EXPECT_EQ(arrow.text.substr(0, 74), plain.text.substr(1)) << "one more shift left";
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
    int64_t prev = RetraceStartAtOrBefore(frames[1].time_ns);
    for (std::size_t i = 2; i < frames.size(); ++i) {
      const int64_t moved = RetraceStartAtOrBefore(frames[i].time_ns);
      EXPECT_GE(moved - prev, c.step_ms * kMs) << "step " << i;
      EXPECT_EQ(moved, StepEnd(prev, c.step_ms)) << "step " << i;
      prev = moved;
    }
  }
}

TEST(AppMenu, CtrlCTypedAheadBreaksAtTheNextStepAndALoneOneIsAKey) {
  {
    TestMachine t;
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
  t.program.state.LedIndex = 1;  // Num Lock lit while the paste comes in
  std::string line;
  for (std::size_t i = 0; line.size() < pc::Keyboard::kCapacity; ++i) {
    line += "The quick brown fox, 0123456789; "[i % 33];
  }
  t.backend.Paste(line);
  EXPECT_EQ(qm::MenuStep(t.program), 0) << "the first key ends the step";
  ASSERT_EQ(t.machine.keyboard.Count(), line.size() - 1);
  std::string got;
  while (t.con().KeyPressed()) got += static_cast<char>(t.con().ReadKey());
  EXPECT_EQ(got, line.substr(1));
}

// The whole program: the picture a user sees while browsing.
struct MenuRun {
  int code;
  std::vector<pc::HeadlessBackend::Frame> frames;
};

bool RowIs(const pc::TextCells& cells, int row, std::string_view text, uint8_t attr) {
  for (int x = 1; x <= static_cast<int>(text.size()); ++x) {
    if (cells.Char(x, row) != static_cast<uint8_t>(text[x - 1]) || cells.Attr(x, row) != attr) {
      return false;
    }
  }
  return true;
}

std::string Row19(const pc::TextCells& cells) {
  std::string s;
  for (int x = 1; x <= 77; ++x) s += static_cast<char>(cells.Char(x, 19));
  return s;
}

TEST(AppMenuProgram, UpAtTheTopRestartsTheMarqueeDownMovesTheBandEscLeaves) {
  TestMachine t;
  t.backend.Wait(3000);
  t.backend.Extended(kUp);
  t.backend.Wait(1000);
  t.backend.Extended(kDown);
  t.backend.Wait(1000);
  t.backend.Type("\x1b");
  const int code = qm::RunProgram(t.machine, t.no_music, {"/N"});
  EXPECT_EQ(code, 0);
  const auto& frames = t.backend.Frames();

  auto first_after = [&](int64_t from_ns, auto&& pred) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (frames[i].time_ns >= from_ns && pred(frames[i].cells)) return i;
    }
    return frames.size();
  };
  const std::string blank(77, ' ');
  // Before the Up the description has been scrolling for a while...
  const std::size_t scrolling = first_after(0, [&](const pc::TextCells& c) {
    return RowIs(c, 11, qm::MenuTitles[0], 0x3B) && Row19(c).find("Become") != std::string::npos;
  });
  ASSERT_LT(scrolling, frames.size());
  // ...after it the row is blanked and the description starts again at column 77.
  const std::size_t restart =
      first_after(3000 * kMs, [&](const pc::TextCells& c) { return Row19(c) == blank; });
  ASSERT_LT(restart + 2, frames.size());
  EXPECT_TRUE(RowIs(frames[restart].cells, 11, qm::MenuTitles[0], 0x3B)) << "still entry 0";
  EXPECT_EQ(Row19(frames[restart + 2].cells), blank.substr(0, 76) + "B");

  const std::size_t moved = first_after(frames[restart].time_ns, [&](const pc::TextCells& c) {
    return RowIs(c, 12, qm::MenuTitles[1], 0x3B);
  });
  ASSERT_LT(moved, frames.size()) << "row 12 drawn light cyan on cyan";
  EXPECT_TRUE(RowIs(frames[moved].cells, 11, qm::MenuTitles[0], 0x0F)) << "row 11 plain again";
  const auto& menu = qm::MenuScreen();
  for (int y = 11; y <= 19; ++y) {
    for (int x = 79; x <= 80; ++x) {
      const int at = 6 + pc::TextCells::Offset(x, y);
      EXPECT_EQ(frames[moved].cells.Char(x, y), menu[at]) << "(" << x << ", " << y << ")";
      EXPECT_EQ(frames[moved].cells.Attr(x, y), menu[at + 1]) << "(" << x << ", " << y << ")";
    }
  }
}

TEST(AppMenuProgram, EnterStartsTheFormOfTheHighlightedEntry) {
  qmtest::ScopedTempDir dir;  // the form creates its answer file here
  TestMachine t;
  t.backend.SetIdleLimit(2000);
  t.backend.Wait(2500);
  t.backend.Type("\r");
  qm::RunProgram(t.machine, t.no_music, {"/N"});
  const auto& form = qm::FormScreen();
  const bool shown =
      std::any_of(t.backend.Frames().begin(), t.backend.Frames().end(),
                  [&](const pc::HeadlessBackend::Frame& f) {
                    return std::equal(form.begin() + 6, form.end(), f.cells.Bytes().begin());
                  });
  EXPECT_TRUE(shown) << "the form screen comes up after Enter";
}

// Whichever lamp the chaser has lit when Enter comes, the form starts with
// the lock state the keyboard had when the menu came up: the letters arrive
// as typed, and the Caps Lock key (F8) still turns them round from there.
TEST(AppMenuProgram, FormChosenUnderAnyLampOfTheChaserTakesLettersAsTyped) {
  const struct {
    const char* ahead;  // typed ahead: each key ends one marquee step
    uint8_t lamp;       // the lamp lit on the step Enter ends
    uint8_t keyboard;   // the lock state of the keyboard at start
  } cases[] = {
      {"\r", pc::kbflag::kNumLock, 0},
      {"x\r", pc::kbflag::kCapsLock, 0},
      {"xx\r", pc::kbflag::kScrollLock, 0},
      {"x\r", pc::kbflag::kCapsLock, pc::kbflag::kNumLock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("typed ahead: ") + c.ahead);
    qmtest::ScopedTempDir dir;
    qmtest::WholeRun run;
    run.backend.SetKeepFrameContents(true);
    run.backend.SetIdleLimit(3000);
    run.machine.keyboard.SetFlags(c.keyboard);
    qmtest::KeyScript keys;
    keys.Type(c.ahead);
    keys.Then([](pc::HeadlessBackend& b) { b.Wait(2000); });
    keys.Type("abC");
    keys.Then([](pc::HeadlessBackend& b) { b.ToggleLock(pc::kbflag::kCapsLock); });
    keys.Type("deF\r");
    run.Run(keys);

    const auto& frames = run.backend.Frames();
    const auto form = std::find_if(frames.begin(), frames.end(), [](const auto& f) {
      return f.cells.Char(32, 4) == 'a';  // the first letter echoed in the form
    });
    ASSERT_NE(form, frames.end());
    const auto menu = std::find_if(std::make_reverse_iterator(form), frames.rend(),
                                   [](const auto& f) { return f.cells.Char(28, 11) == 'D'; });
    ASSERT_NE(menu, frames.rend());
    EXPECT_EQ(menu->lamps, c.lamp) << "the lamp lit as Enter ended the menu";
    EXPECT_EQ(form->lamps, c.keyboard) << "the form shows the keyboard's own lamps";

    const auto lines = qmtest::SplitCrLf(qmtest::ReadFileBytes(dir.path() / "QM_DIST.APP"));
    const auto name = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("Real Name") != std::string::npos;
    });
    ASSERT_NE(name, lines.end());
    EXPECT_TRUE(name->ends_with(" abCDEf")) << *name;
    EXPECT_EQ(run.machine.keyboard.Lamps(), c.keyboard | pc::kbflag::kCapsLock)
        << "F8 lit Caps Lock in the form";
  }
}

}  // namespace
