// The whole program in its menu: the picture a user sees while browsing,
// and the form an entry starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "menu/app_menu.h"
#include "screen/screen_images.h"
#include "support/form_scripts.h"
#include "support/marquee_timing.h"
#include "support/test_machine.h"

namespace {

using qmtest::kMs;
using qmtest::TestMachine;

constexpr uint8_t kUp = 72, kDown = 80;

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
  const int code = t.Run({"/N"});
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
  TestMachine t;
  t.backend.SetIdleLimit(2000);
  t.backend.Wait(2500);
  t.backend.Type("\r");
  t.Run({"/N"});
  const auto& form = qm::FormScreen();
  const bool shown =
      std::any_of(t.backend.Frames().begin(), t.backend.Frames().end(),
                  [&](const qmtest::HeadlessBackend::Frame& f) {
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
    TestMachine t({.files_on_disk = true});
    t.backend.SetIdleLimit(3000);
    t.machine.keyboard.SetFlags(c.keyboard);
    qmtest::KeyScript keys;
    keys.Type(c.ahead);
    keys.Then([](qmtest::HeadlessBackend& b) { b.Wait(2000); });
    keys.Type("abC");
    keys.Then([](qmtest::HeadlessBackend& b) { b.ToggleLock(pc::kbflag::kCapsLock); });
    keys.Type("deF\r");
    qmtest::RunScript(t, keys);

    const auto& frames = t.backend.Frames();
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
    EXPECT_EQ(t.machine.keyboard.Lamps(), c.keyboard | pc::kbflag::kCapsLock)
        << "F8 lit Caps Lock in the form";
  }
}

}  // namespace
