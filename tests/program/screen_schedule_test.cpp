// The whole program on the headless machine: which pictures the flashes bring
// in, in which order, and what stays on the display at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver/program.h"
#include "pc/dac.h"
#include "screen/screen_images.h"
#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

using Frame = qmtest::HeadlessBackend::Frame;

bool Shows(const Frame& f, const qm::ScreenImage& img) {
  return std::equal(f.cells.Bytes().begin(), f.cells.Bytes().end(), img.begin() + 6);
}

bool FlatGrey(const Frame& f) {
  return std::all_of(f.dac.begin(), f.dac.end(), [](uint8_t v) { return v == 50; });
}

bool Black(const Frame& f) {
  return std::all_of(f.dac.begin(), f.dac.end(), [](uint8_t v) { return v == 0; });
}

// The first frame from `from` on that shows the picture, or frames.size().
size_t FirstShowing(const std::vector<Frame>& frames, const qm::ScreenImage& img, size_t from) {
  while (from < frames.size() && !Shows(frames[from], img)) ++from;
  return from;
}

TEST(ScreenSchedule, TitleAndMenuFlashInAtStartAndFarewellAtExit) {
  qmtest::TestMachine t;
  t.backend.Wait(3000);
  t.backend.Type("\x1b");
  const int code = t.Run({"/N"});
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

// The scriptor entry: the menu fades out, the scriptor picture flashes in and
// waits for a key, fades out, the form frame fades in from black; after the
// form the menu comes back, drawn while the display is black, and fades in.
TEST(ScreenSchedule, ScriptorPictureBeforeItsFormAndTheMenuFadingBackAfter) {
  qmtest::TestMachine t;
  qmtest::KeyScript script;
  script.Pick(qm::AppKind::Vscr);
  script.Answers(qm::AppKind::Vscr);
  script.Type("\x1b");
  ASSERT_EQ(qmtest::RunScript(t, script), 0);
  const auto& frames = t.backend.Frames();

  const size_t scriptor = FirstShowing(frames, qm::ScriptorScreen(), 0);
  ASSERT_LT(scriptor, frames.size());
  EXPECT_TRUE(Black(frames[scriptor])) << "put up after the menu has faded out";
  ASSERT_LT(scriptor + 1, frames.size());
  EXPECT_TRUE(FlatGrey(frames[scriptor + 1])) << "the scriptor picture comes in with a flash";
  size_t i = scriptor;
  while (i < frames.size() && Shows(frames[i], qm::ScriptorScreen())) ++i;
  EXPECT_TRUE(Black(frames[i - 1])) << "and it fades out before the form";

  const size_t form = FirstShowing(frames, qm::FormScreen(), scriptor);
  ASSERT_LT(form, frames.size());
  EXPECT_TRUE(Black(frames[form])) << "the form frame is put up while the display is black";
  ASSERT_LT(form + 1, frames.size());
  EXPECT_FALSE(Black(frames[form + 1])) << "and fades in";

  const size_t menu = FirstShowing(frames, qm::MenuScreen(), form);
  ASSERT_LT(menu, frames.size());
  EXPECT_TRUE(Black(frames[menu])) << "the menu comes back while the display is black";
  size_t settled = menu;
  while (settled < frames.size() && frames[settled].dac != pc::Dac::PowerOnPalette()) {
    ASSERT_TRUE(Shows(frames[settled], qm::MenuScreen())) << "frame " << settled - menu;
    if (settled > menu) {
      EXPECT_GE(frames[settled].dac[15 * 3], frames[settled - 1].dac[15 * 3]);
    }
    ++settled;
  }
  ASSERT_LT(settled, frames.size()) << "the menu fades in to the standard colours";
  EXPECT_EQ(settled - menu, 63u) << "one frame a step, the first already black";
}

}  // namespace
