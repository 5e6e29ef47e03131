#include "screen/palette_fades.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/dac.h"
#include "screen/screen_images.h"
#include "support/test_machine.h"

namespace {

using Palette = std::array<uint8_t, 768>;
using qmtest::TestMachine;

constexpr int64_t kFrame = pc::Machine::kFrameNs;

Palette Filled(uint8_t v) {
  Palette p;
  p.fill(v);
  return p;
}

// A machine whose DAC holds `start` and whose fader has captured it.
struct Faded : TestMachine {
  explicit Faded(const Palette& start = pc::Dac::PowerOnPalette()) {
    machine.dac.SetEntries(start);
    qm::CapturePalette(con(), program.palette);
  }
  qm::PaletteFader& fader() { return program.palette; }
  // Puts what is in the cells and the DAC on the display, and returns how
  // many frames the log holds by then.
  size_t Settle() {
    con().Delay(1);
    return backend.Frames().size();
  }
  // Frames presented from `first` on, after letting the last step reach the display.
  std::vector<qmtest::HeadlessBackend::Frame> FramesSince(size_t first) {
    con().Delay(1);
    const auto& all = backend.Frames();
    return {all.begin() + static_cast<long>(first), all.end()};
  }
};

TEST(PaletteFades, CaptureReadsAll768ValuesThroughTheReadPort) {
  Palette odd;
  for (int i = 0; i < 768; ++i) odd[i] = static_cast<uint8_t>((i * 7) % 64);
  Faded t(odd);
  EXPECT_EQ(t.fader().SavedPalette, odd);
}

TEST(PaletteFades, WorkedValuesOfOneStepThroughTheDac) {
  struct Case {
    bool blend;
    uint8_t saved;
    uint16_t level;
    uint8_t want;
  } cases[] = {
      {true, 63, 62, 51}, {true, 63, 1, 63},  {true, 0, 62, 49},   {true, 0, 1, 0},
      {true, 42, 31, 45}, {true, 63, 63, 50}, {true, 17, 0, 17},   {false, 63, 62, 62},
      {false, 10, 32, 5}, {false, 1, 62, 0},  {false, 63, 63, 63}, {false, 63, 0, 0},
  };
  for (const Case& c : cases) {
    Faded t(Filled(c.saved));
    if (c.blend) {
      qm::SetPaletteBlend(t.con(), t.fader(), 50, 50, 50, c.level);
    } else {
      qm::SetPaletteLevel(t.con(), t.fader(), c.level);
    }
    EXPECT_EQ(t.machine.dac.Entries(), Filled(c.want))
        << (c.blend ? "blend" : "level") << " saved " << int(c.saved) << " level " << c.level;
  }
}

TEST(PaletteFades, BlendKeepsEachComponentToItsOwnFlatValue) {
  Faded t(Filled(0));
  qm::SetPaletteBlend(t.con(), t.fader(), 63, 0, 21, 63);
  for (int e = 0; e < 256; ++e) EXPECT_EQ(t.machine.dac.Entry(e), (pc::Rgb{63, 0, 21})) << e;
}

// A flash to black from all-white changes every entry at every step (level L
// shows 63 - L), so each of the 64 steps is a frame of its own in the log.
TEST(PaletteFades, EachStepIsOneFrameAtOneFramePerRetrace) {
  Faded t(Filled(63));
  const size_t before = t.Settle();
  const int64_t start = t.machine.NowNs();
  qm::FlashIn(t.con(), t.fader(), 0, 0, 0, 0);
  const int64_t took = t.machine.NowNs() - start;
  const auto frames = t.FramesSince(before);
  ASSERT_EQ(frames.size(), 64u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].dac, Filled(static_cast<uint8_t>(i))) << "frame " << i;
    if (i > 0) {
      EXPECT_EQ(frames[i].time_ns - frames[i - 1].time_ns, kFrame) << "frame " << i;
    }
  }
  // 64 retraces at 70.086 Hz: about 913 ms.
  EXPECT_GT(took, 63 * kFrame);
  EXPECT_LE(took, 64 * kFrame);
  EXPECT_NEAR(static_cast<double>(frames.back().time_ns - frames.front().time_ns + kFrame) / 1e6,
              913.0, 1.0);
}

TEST(PaletteFades, StepDelayComesOnTopOfTheRetraceWait) {
  struct Case {
    uint16_t delay;
    int frames_per_step;
  } cases[] = {{0, 1}, {1, 1}, {5, 1}, {10, 1}, {20, 2}};
  for (const Case& c : cases) {
    Faded t(Filled(63));
    const size_t before = t.Settle();
    qm::FlashIn(t.con(), t.fader(), 0, 0, 0, c.delay);
    const auto frames = t.FramesSince(before);
    ASSERT_EQ(frames.size(), 64u) << "delay " << c.delay;
    for (size_t i = 1; i < frames.size(); ++i)
      ASSERT_EQ(frames[i].time_ns - frames[i - 1].time_ns, c.frames_per_step * kFrame)
          << "delay " << c.delay << " frame " << i;
  }
}

TEST(PaletteFades, FlashInShowsFlatGreyFirstAndEndsOnTheSavedPalette) {
  for (bool from_black : {false, true}) {
    Faded t;
    if (from_black) qm::FadeOut(t.con(), t.fader(), 0);
    const size_t before = t.Settle();
    qm::FlashIn(t.con(), t.fader(), 50, 50, 50, 0);
    const auto frames = t.FramesSince(before);
    // Level 1 already equals the saved palette (no |50 - s| reaches 63), so
    // the last of the 64 steps changes nothing on the display.
    ASSERT_EQ(frames.size(), 63u);
    EXPECT_EQ(frames.front().dac, Filled(50)) << "from black " << from_black;
    EXPECT_EQ(frames.back().dac, pc::Dac::PowerOnPalette()) << "from black " << from_black;
    EXPECT_EQ(t.machine.dac.Entries(), pc::Dac::PowerOnPalette());
  }
}

TEST(PaletteFades, FadeOutDarkensStepByStepAndFadeInRestoresEveryByte) {
  Faded t;
  qm::ShowScreen(t.con(), qm::MenuScreen());
  const pc::TextCells cells = t.cells();
  const size_t before = t.Settle();
  qm::FadeOut(t.con(), t.fader(), 0);
  EXPECT_EQ(t.machine.dac.Entries(), Filled(0));
  EXPECT_EQ(t.cells(), cells);
  auto frames = t.FramesSince(before);
  // The first step shows the saved palette unchanged, so 63 frames change the display.
  ASSERT_EQ(frames.size(), 63u);
  const Palette& saved = t.fader().SavedPalette;
  for (size_t i = 0; i < frames.size(); ++i) {
    const int level = 62 - static_cast<int>(i);
    EXPECT_EQ(frames[i].dac[63 * 3], saved[63 * 3] * level / 63) << "level " << level;
    if (i > 0) {
      EXPECT_EQ(frames[i].time_ns - frames[i - 1].time_ns, kFrame);
    }
  }
  const size_t mid = t.Settle();
  qm::FadeIn(t.con(), t.fader(), 0);
  EXPECT_EQ(t.machine.dac.Entries(), saved);
  frames = t.FramesSince(mid);
  ASSERT_EQ(frames.size(), 63u);
  EXPECT_EQ(frames.back().dac, saved);
  EXPECT_EQ(t.fader().FadeLevel, 63);
}

}  // namespace
