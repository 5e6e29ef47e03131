#include <gtest/gtest.h>

#include <algorithm>

#include "driver/program.h"
#include "screen/screen_images.h"
#include "support/test_machine.h"

namespace {

using qmtest::TestMachine;

bool ShowsImage(const pc::TextCells& cells, const qm::ScreenImage& image) {
  return std::equal(image.begin() + 6, image.end(), cells.Bytes().begin());
}

TEST(Driver, EscInTheMenuEndsOnTheFarewellScreenWithCode0) {
  TestMachine t;
  t.backend.Type("\x1b");
  EXPECT_EQ(t.Run({"/N"}), 0);
  EXPECT_TRUE(ShowsImage(t.machine.cells, qm::FarewellScreen()));
  EXPECT_EQ(t.machine.dac.Entries(), pc::Dac::PowerOnPalette())
      << "the flash ends on the saved palette";
  EXPECT_TRUE(t.machine.CursorHidden());
}

TEST(Driver, BreakEndsWith255AndWritesCaret) {
  TestMachine t;
  t.backend.Wait(3000);
  t.backend.Break();
  EXPECT_EQ(t.Run({"/N"}), 255);
  // The caret and C land at the console cursor, and a line end follows them:
  // the menu leaves the cursor in column 1 of the row below its band.
  EXPECT_EQ(t.RowText(13, 1, 2), "^C");
}

// A front end that cut the run short with a break (a door's caller idle or
// out of time) has the program end on the farewell after all, flashed in
// from grey, with code 0; otherwise the break stands.
TEST(Driver, ARunCutShortEndsOnTheFarewellFlashedInFromGrey) {
  struct Case {
    const char* name;
    int cut_short;  // -1: not asked (no hook), 0: not cut short, 1: cut short
    int code;
  } cases[] = {{"no hook", -1, 255}, {"a break of the user's", 0, 255}, {"cut short", 1, 0}};
  for (const Case& c : cases) {
    TestMachine t;
    t.backend.Wait(3000);
    t.backend.Break();
    qm::RunOptions options;
    int asked = 0;
    if (c.cut_short >= 0) {
      options.cut_short = [&] {
        ++asked;
        return c.cut_short == 1;
      };
    }
    EXPECT_EQ(t.Run({"/N"}, options), c.code) << c.name;
    EXPECT_EQ(asked, c.cut_short >= 0 ? 1 : 0) << c.name;
    EXPECT_EQ(ShowsImage(t.machine.cells, qm::FarewellScreen()), c.cut_short == 1) << c.name;
    if (c.cut_short != 1) continue;
    EXPECT_EQ(t.machine.dac.Entries(), pc::Dac::PowerOnPalette()) << "the flash ends there";
    const auto& frames = t.backend.Frames();
    const auto first = std::find_if(frames.begin(), frames.end(), [](const auto& f) {
      return ShowsImage(f.cells, qm::FarewellScreen());
    });
    ASSERT_NE(first, frames.end());
    for (int i = 0; i < 16; ++i) {
      const pc::Rgb e{first->dac[i * 3], first->dac[i * 3 + 1], first->dac[i * 3 + 2]};
      EXPECT_EQ(e, (pc::Rgb{50, 50, 50})) << "entry " << i << " of the first farewell frame";
    }
    // One frame a step of the flash, but for its first: the grey the picture came in with.
    EXPECT_EQ(frames.end() - first, 63);
  }
}

TEST(Driver, NoArgumentsNeverShowsUsage) {
  TestMachine t;
  t.backend.Type("\x1b");
  EXPECT_EQ(t.Run({}), 0);
}

TEST(Driver, WithNoDetectTheDisplayIsUntouchedUntilTheTitleFlash) {
  TestMachine t;
  // What the terminal showed before the program started.
  t.machine.cells.Char(1, 1) = 'C';
  t.machine.cells.Char(2, 1) = '>';
  t.backend.Type("\x1b");
  EXPECT_EQ(t.Run({"/N"}), 0);
  const auto& frames = t.backend.Frames();
  ASSERT_FALSE(frames.empty());
  // Before the title art there is only the old screen; 100 ms pass first.
  std::size_t title_at = 0;
  while (title_at < frames.size() && !ShowsImage(frames[title_at].cells, qm::TitleScreen())) {
    EXPECT_EQ(frames[title_at].cells.Char(1, 1), 'C');
    ++title_at;
  }
  ASSERT_LT(title_at, frames.size());
  EXPECT_GE(frames[title_at].time_ns, 100'000'000);
  EXPECT_LT(frames[title_at].time_ns, 100'000'000 + pc::Machine::kFrameNs * 2);
}

}  // namespace
