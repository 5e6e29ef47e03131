// The whole program from its start: the detection screen stays up for its
// pauses, the music starts on the card it found, then the title comes in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/detection_screens.h"
#include "support/test_machine.h"

namespace {

using Config = pc::SoundBlasterDsp::Config;
using qmtest::CardScreen;
using qmtest::NoCardScreen;
constexpr int64_t kMs = 1'000'000;

TEST(DetectionScreen, ProgramGoesOnToTheTitleAfterItsPause) {
  const std::string kPlay = "PlayModule(7,16000,0,4,QM_MUSIC.DAT)";
  struct Case {
    const char* name;
    std::vector<Config> cards;
    std::vector<qmtest::ScreenRow> screen;
    int64_t title_after_ms;  // the screen's pauses and the driver's
    std::vector<std::string> music_started;
  } cases[] = {
      {"no card", {}, NoCardScreen(), 3790 + 100, {}},
      {"card at 220 line 5", {{0x220, 5}}, CardScreen(U"220", U"5"), 5790 + 1850, {kPlay}},
      {"interrupt never comes", {{0x220, 10}}, CardScreen(U"220", U"0"), 5790 + 1850, {kPlay}},
  };
  for (const Case& c : cases) {
    // A player that starts every module it is given.
    qmtest::TestMachine t({.cards = c.cards, .music = qm::MusicPlayer::kPlaying});
    t.backend.Wait(10000);
    t.backend.Type("\x1b");
    EXPECT_EQ(t.Run({}), 0) << c.name;
    std::vector<std::string> started;
    for (const std::string& call : t.player.calls) {
      if (call.starts_with("PlayModule(")) started.push_back(call);
    }
    EXPECT_EQ(started, c.music_started) << c.name;

    // The detection screen is the last frame before the title art comes in.
    const auto& frames = t.backend.Frames();
    std::size_t first_after = 0;
    while (first_after < frames.size() && frames[first_after].time_ns < c.title_after_ms * kMs) {
      ++first_after;
    }
    ASSERT_GT(first_after, 0u) << c.name;
    ASSERT_LT(first_after, frames.size()) << c.name;
    EXPECT_EQ(qmtest::CompareScreen(frames[first_after - 1].cells, c.screen, 0x07), "") << c.name;
    EXPECT_LT(frames[first_after].time_ns, c.title_after_ms * kMs + pc::Machine::kFrameNs)
        << c.name;
  }
}

}  // namespace
