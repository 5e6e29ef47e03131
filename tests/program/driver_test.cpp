#include <gtest/gtest.h>

#include "driver/program.h"
#include "screen/screen_images.h"
#include "support/test_machine.h"

namespace {

using qmtest::WholeProgram;

bool ShowsImage(const pc::TextCells& cells, const qm::ScreenImage& image) {
  return std::equal(image.begin() + 6, image.end(), cells.Bytes().begin());
}

TEST(Driver, EscInTheMenuEndsOnTheFarewellScreenWithCode0) {
  WholeProgram w;
  w.backend.Type("\x1b");
  EXPECT_EQ(w.Run({"/N"}), 0);
  EXPECT_TRUE(ShowsImage(w.machine.cells, qm::FarewellScreen()));
  EXPECT_EQ(w.machine.dac.Entries(), pc::Dac::PowerOnPalette())
      << "the flash ends on the saved palette";
  EXPECT_TRUE(w.machine.CursorHidden());
}

TEST(Driver, BreakEndsWith255AndWritesCaret) {
  WholeProgram w;
  w.backend.Wait(3000);
  w.backend.Break();
  EXPECT_EQ(w.Run({"/N"}), 255);
  // The caret and C land at the console cursor, and a line end follows them:
  // the menu leaves the cursor in column 1 of the row below its band.
  EXPECT_EQ(w.RowText(13, 1, 2), "^C");
}

TEST(Driver, NoArgumentsNeverShowsUsage) {
  WholeProgram w;
  w.backend.Type("\x1b");
  EXPECT_EQ(w.Run({}), 0);
}

TEST(Driver, WithNoDetectTheDisplayIsUntouchedUntilTheTitleFlash) {
  WholeProgram w;
  // What the terminal showed before the program started.
  w.machine.cells.Char(1, 1) = 'C';
  w.machine.cells.Char(2, 1) = '>';
  w.backend.Type("\x1b");
  EXPECT_EQ(w.Run({"/N"}), 0);
  const auto& frames = w.backend.Frames();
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
