/*
 * Runs the detection screen on a test machine, with and without a sound card, and checks what was
 * drawn, when each frame appeared and what state was left behind. Each test builds a DetectionRig,
 * calls Run once and then reads the final cells, the recorded frames or the program state. Times
 * are read from the test machine, so pauses can be compared exactly. With or without a card, an
 * opening frame and 43 spinner frames come first, so the result frames start at index 44.
 */
#include "sound/detection_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/detection_screens.h"
#include "support/test_machine.h"

namespace {

using Config = pc::SoundBlasterDsp::Config;
using Fault = pc::SoundBlasterDsp::Fault;
using qmtest::CardScreen;
using qmtest::CompareScreen;
using qmtest::NoCardScreen;
using qmtest::ScreenRow;
constexpr int64_t kMs = 1'000'000;

// A machine with or without a card, the console started on a screen in
// `start_attr`.
struct DetectionRig {
  qmtest::TestMachine t;

  explicit DetectionRig(std::optional<Config> card, uint8_t start_attr = 0x07)
      : t({.cards = card ? std::vector<Config>{*card} : std::vector<Config>{}}) {
    // This must come before InitConsole, which takes the starting colour from the top left cell:
    // 0x9E put here shows up as 0x1E in row 1.
    t.cells().Attr(1, 1) = start_attr;
    t.con().InitConsole();
  }
  void Run() { qm::RunDetectionScreen(t.program); }
  qm::ProgramState& state() { return t.program.state; }
  // Integer division drops any part of a millisecond; the end time in the pause test is compared
  // in nanoseconds instead.
  std::vector<int64_t> FrameTimesMs() const {
    std::vector<int64_t> times;
    for (const auto& f : t.backend.Frames()) times.push_back(f.time_ns / kMs);
    return times;
  }
};

// Expected frame times in ms: the opening frame at 0, then 43 spinner frames 30 apart from 500 to
// 500 + 30 * 42 = 1760. The caller's list carries on from there, its first entry of 1790 being one
// more step of 30.
std::vector<int64_t> SpinnerAndAfter(std::vector<int64_t> after) {
  std::vector<int64_t> times = {0};
  for (int frame = 0; frame < 43; ++frame) times.push_back(500 + 30 * frame);
  times.insert(times.end(), after.begin(), after.end());
  return times;
}

TEST(DetectionScreen, FinalScreensCellByCell) {
  struct Case {
    const char* name;
    std::optional<Config> card;
    std::vector<ScreenRow> screen;
    bool sound_on;
  } cases[] = {
      {"no card", std::nullopt, NoCardScreen(), false},
      {"card at 220 line 5", Config{0x220, 5}, CardScreen(U"220", U"5"), true},
      {"card at 280 line 7", Config{0x280, 7}, CardScreen(U"280", U"7"), true},
      {"card at 210 line 2", Config{0x210, 2}, CardScreen(U"210", U"2"), true},
      {"card whose interrupt never comes", Config{0x220, 10}, CardScreen(U"220", U"0"), true},
      {"card that never takes a command", Config{0x240, 5, Fault::kWriteBufferStuck},
       CardScreen(U"240", U"0"), true},
  };
  for (const Case& c : cases) {
    DetectionRig r(c.card);
    r.Run();
    EXPECT_EQ(CompareScreen(r.t.cells(), c.screen, 0x07), "") << c.name;
    // Sound is on even for the two cards whose line is shown as 0: a port that answers is enough,
    // and only the line stays unknown.
    EXPECT_EQ(r.state().SoundOn, c.sound_on) << c.name;
    EXPECT_EQ(r.state().SoundDevice, c.sound_on ? 7 : 255) << c.name;
    EXPECT_EQ(r.state().StepCount, 43) << c.name;
    // The step wraps at four while StepCount runs on: 43 mod 4 is 3.
    EXPECT_EQ(r.state().DetectSpinStep, 3) << c.name;
    EXPECT_EQ(r.t.con().WhereX(), 24) << c.name;
    EXPECT_EQ(r.t.con().WhereY(), 10) << c.name;
    EXPECT_EQ(r.t.con().TextAttr(), 0x08) << c.name;
    EXPECT_TRUE(r.t.machine.CursorHidden()) << c.name;
  }
}

// Both runs end 1500 ms after their last frame (2290 to 3790, 4290 to 5790). A card adds two
// probing pauses of 1000 ms each, which is the whole difference between the totals.
TEST(DetectionScreen, PausesAddUpTo3790WithoutACardAnd5790WithOne) {
  struct Case {
    const char* name;
    std::optional<Config> card;
    std::vector<int64_t> frames_ms;
    int64_t end_ms;
  } cases[] = {
      {"no card", std::nullopt, SpinnerAndAfter({1790, 2290}), 3790},
      {"card at 220 line 5", Config{0x220, 5}, SpinnerAndAfter({1790, 2790, 3790, 4290}), 5790},
  };
  for (const Case& c : cases) {
    DetectionRig r(c.card);
    r.Run();
    EXPECT_EQ(r.FrameTimesMs(), c.frames_ms) << c.name;
    EXPECT_EQ(r.t.machine.NowNs(), c.end_ms * kMs) << c.name;
    // Stops the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(r.t.backend.Frames().empty());
    EXPECT_EQ(r.t.backend.Frames().back().cells, r.t.cells()) << c.name << ": last frame is final";
  }
}

TEST(DetectionScreen, SpinnerTurnsThroughItsFourFramesAndStopsOnTheDash) {
  DetectionRig r(std::nullopt);
  r.Run();
  const auto& frames = r.t.backend.Frames();
  ASSERT_GE(frames.size(), 44u);
  const uint8_t want[] = {0xB3, '/', 0xC4, '\\'};
  for (int i = 0; i < 43; ++i) {
    // Frame 0 is the opening screen, so spinner step i is in frame i + 1. The last step, i = 42,
    // gives 42 mod 4 = 2, the dash that stays on the final screen.
    const pc::TextCells& cells = frames[static_cast<std::size_t>(i + 1)].cells;
    EXPECT_EQ(cells.Char(23, 3), want[i % 4]) << "frame " << i + 1;
    EXPECT_EQ(cells.Attr(23, 3), 0x08) << "frame " << i + 1;
    EXPECT_EQ(cells.Char(26, 3), ' ') << "no result while spinning";
  }
  EXPECT_EQ(frames[0].cells.Char(1, 3), ' ') << "rows from 3 on wait for the first pause";
  EXPECT_EQ(r.t.cells().Char(23, 3), 0xC4);
}

TEST(DetectionScreen, ShowsTestingWhileTheCardIsProbed) {
  DetectionRig r(Config{0x220, 5});
  r.Run();
  const auto& frames = r.t.backend.Frames();
  const auto row_text = [](const pc::TextCells& cells, int y) {
    std::string s;
    // Columns 23 to 32 are ten cells, exactly the length of "Testing...", so leftovers of it
    // behind a shorter result such as "220" would show.
    for (int x = 23; x <= 32; ++x) s += static_cast<char>(cells.Char(x, y));
    return s;
  };
  // One opening frame, 43 spinner frames and four result frames; the fixed indexes below rely on
  // this count.
  ASSERT_EQ(frames.size(), 48u);
  EXPECT_EQ(row_text(frames[44].cells, 4), "Testing...");
  EXPECT_EQ(row_text(frames[44].cells, 5), "          ");
  EXPECT_EQ(row_text(frames[45].cells, 4), "220       ");
  EXPECT_EQ(row_text(frames[45].cells, 5), "Testing...");
  EXPECT_EQ(row_text(frames[46].cells, 7), "Testing...");
  EXPECT_EQ(frames[46].cells.Char(22, 7), '[');
  EXPECT_EQ(frames[46].cells.Char(33, 7), ']');
}

TEST(DetectionScreen, BlueStartKeepsRowsOneAndTwoAndTheGapsBlue) {
  for (const bool card : {false, true}) {
    const char* what = card ? "card" : "no card";
    DetectionRig r(card ? std::optional<Config>(Config{0x220, 5}) : std::nullopt, 0x9E);
    r.Run();
    // The blink bit of the cell under the cursor is not taken over.
    EXPECT_EQ(CompareScreen(r.t.cells(), card ? CardScreen(U"220", U"5") : NoCardScreen(), 0x1E),
              "")
        << what;
    EXPECT_EQ(r.t.cells().Attr(80, 1), 0x1E) << what;
    // Column 25 lies between the spinner in column 23 and the result, which starts in column 26.
    EXPECT_EQ(r.t.cells().Attr(25, 3), 0x1E) << what << ": the gap before the result";
    EXPECT_EQ(r.t.cells().Attr(1, 6), 0x1E) << what << ": the empty row";
    EXPECT_EQ(r.t.cells().Attr(1, 3), 0x0F) << what << ": text from row 3 on is on black";
  }
}

}  // namespace
