// The whole program on the headless machine: which pictures the flashes bring
// in, in which order, and what stays on the display at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver/program.h"
#include "pc/dac.h"
#include "screen/screen_images.h"
#include "support/test_machine.h"

namespace {

using Frame = pc::HeadlessBackend::Frame;

bool Shows(const Frame& f, const qm::ScreenImage& img) {
  return std::equal(f.cells.Bytes().begin(), f.cells.Bytes().end(), img.begin() + 6);
}

bool FlatGrey(const Frame& f) {
  return std::all_of(f.dac.begin(), f.dac.end(), [](uint8_t v) { return v == 50; });
}

TEST(ScreenSchedule, TitleAndMenuFlashInAtStartAndFarewellAtExit) {
  qmtest::TestMachine t;
  t.backend.Wait(3000);
  t.backend.Type("\x1b");
  const int code = qm::RunProgram(t.machine, t.no_music, {"/N"});
  EXPECT_EQ(code, 0);
  const auto& frames = t.backend.Frames();

  std::vector<size_t> flashes;
  for (size_t i = 0; i < frames.size(); ++i)
    if (FlatGrey(frames[i])) flashes.push_back(i);
  ASSERT_EQ(flashes.size(), 3u) << "title, menu, farewell";
  const qm::ScreenImage* pictures[] = {&qm::TitleScreen(), &qm::MenuScreen(),
                                       &qm::FarewellScreen()};
  for (size_t k = 0; k < 3; ++k) {
    const size_t first = flashes[k];
    EXPECT_TRUE(Shows(frames[first], *pictures[k])) << "flash " << k;
    // The blend reaches the standard palette within the flash's 64 frames,
    // one a retrace, on an unchanged picture.
    ASSERT_LT(first + 62, frames.size()) << "flash " << k;
    for (size_t i = first + 1; i <= first + 62; ++i) {
      ASSERT_EQ(frames[i].time_ns - frames[i - 1].time_ns, pc::Machine::kFrameNs)
          << "flash " << k << " frame " << i - first;
      ASSERT_TRUE(Shows(frames[i], *pictures[k])) << "flash " << k << " frame " << i - first;
    }
    EXPECT_EQ(frames[first + 62].dac, pc::Dac::PowerOnPalette()) << "flash " << k;
  }
  EXPECT_TRUE(Shows(frames.back(), qm::FarewellScreen()));
  EXPECT_EQ(frames.back().dac, pc::Dac::PowerOnPalette());
  EXPECT_EQ(t.machine.dac.Entries(), pc::Dac::PowerOnPalette());
}

}  // namespace
