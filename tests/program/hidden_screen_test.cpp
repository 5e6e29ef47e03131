// A screen nobody can see (a terminal window too small for it) stops the
// machine: no pause, fade or scroll step passes unseen, keys wait in the
// buffer, and the program goes on exactly where it stood.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/program.h"
#include "pc/keyboard.h"
#include "support/test_machine.h"

namespace {

using Frame = qmtest::HeadlessBackend::Frame;
constexpr int64_t kMs = 1'000'000;

// The frames with each repeat of the frame before it left out.
std::vector<Frame> Distinct(const std::vector<Frame>& frames) {
  std::vector<Frame> out;
  for (const Frame& f : frames) {
    if (!out.empty() && out.back().cells == f.cells && out.back().dac == f.dac &&
        out.back().lamps == f.lamps) {
      continue;
    }
    out.push_back(f);
  }
  return out;
}

// The start-up of a machine without a sound card, up to the menu, then Esc.
std::vector<Frame> StartUp(bool hidden_at_first, int64_t hidden_ms) {
  qmtest::TestMachine t;
  if (hidden_at_first) {
    t.backend.HideScreen();
    t.backend.Wait(static_cast<uint32_t>(hidden_ms));
    t.backend.ShowScreen();
  }
  t.backend.Wait(8000);
  t.backend.Type("\x1b");
  EXPECT_EQ(t.Run({}), 0);
  return Distinct(t.backend.Frames());
}

TEST(HiddenScreen, StartingHiddenShowsTheWholeStartUpLaterAndUnchanged) {
  const std::vector<Frame> seen = StartUp(false, 0);
  const std::vector<Frame> late = StartUp(true, 10'000);
  ASSERT_EQ(late.size(), seen.size());
  ASSERT_GT(seen.size(), 100u) << "the detection screen, two flashes and the menu";
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(late[i].time_ns, seen[i].time_ns + 10'000 * kMs) << "frame " << i;
    EXPECT_TRUE(late[i].cells == seen[i].cells && late[i].dac == seen[i].dac) << "frame " << i;
  }
}

TEST(HiddenScreen, KeysTypedWhileHiddenWaitAndTheMenuGoesOnWhereItStood) {
  qmtest::TestMachine t;
  t.backend.Wait(6000);  // the marquee runs
  t.backend.HideScreen();
  t.backend.Wait(5000);
  t.backend.Extended(80);  // down, typed while the window is too small
  t.backend.ShowScreen();
  t.backend.Wait(1000);
  t.backend.Type("\x1b");
  EXPECT_EQ(t.Run({"/N"}), 0);

  const std::vector<Frame>& frames = t.backend.Frames();
  std::size_t shown = 0;  // the frame presented as the screen came back
  for (std::size_t i = 1; i < frames.size(); ++i) {
    if (frames[i].time_ns - frames[i - 1].time_ns >= 5000 * kMs) shown = i;
  }
  ASSERT_GT(shown, 0u) << "a gap of the hidden time in the frames";
  const Frame& before = frames[shown - 1];
  EXPECT_TRUE(frames[shown].cells == before.cells && frames[shown].dac == before.dac)
      << "nothing moved while the screen was hidden";
  EXPECT_EQ(frames[shown].lamps, before.lamps) << "the lamp chaser stood still";
  // The down arrow was taken once the screen showed: the band is on row 12.
  EXPECT_EQ(frames[shown].cells.Attr(30, 11), before.cells.Attr(30, 11));
  const auto band = [](const Frame& f) { return f.cells.Attr(30, 12) == 0x3B; };
  bool moved = false;
  for (std::size_t i = shown; i < frames.size(); ++i) moved = moved || band(frames[i]);
  EXPECT_TRUE(moved) << "the key waited in the buffer and moved the band";
}

// The way out waits to be seen too: started in a window too small for the
// screen, the program shows its list of switches once the window is large
// enough, and only then ends; a break meanwhile ends it at once.
TEST(HiddenScreen, TheProgramEndsOnlyOnceItsLastScreenIsSeen) {
  {
    qmtest::TestMachine t;
    t.backend.HideScreen();
    t.backend.Wait(5000);
    t.backend.ShowScreen();
    EXPECT_EQ(t.Run({"/X"}), 5);
    const std::vector<Frame>& frames = t.backend.Frames();
    ASSERT_FALSE(frames.empty()) << "the list of switches was never shown";
    EXPECT_GE(frames.back().time_ns, 5000 * kMs);
    std::string row;
    for (int x = 1; x <= 23; ++x) row += static_cast<char>(frames.back().cells.Char(x, 6));
    EXPECT_EQ(row, " Invalid Parameter \xFE /X");
  }
  {
    qmtest::TestMachine t;
    t.backend.HideScreen();
    t.backend.Wait(1000);
    t.backend.Break();
    EXPECT_EQ(t.Run({"/X"}), 255);
  }
}

TEST(HiddenScreen, ABreakWhileHiddenEndsTheRun) {
  qmtest::TestMachine t;
  t.backend.Wait(2000);
  t.backend.HideScreen();
  t.backend.Wait(1000);
  t.backend.Break();
  EXPECT_EQ(t.Run({"/N"}), 255);
}

}  // namespace
