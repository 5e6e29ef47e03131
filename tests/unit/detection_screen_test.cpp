#include "sound/detection_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/program.h"
#include "support/sound_cards.h"
#include "support/test_machine.h"

namespace {

using Config = pc::SoundBlasterDsp::Config;
using Fault = pc::SoundBlasterDsp::Fault;
constexpr int64_t kMs = 1'000'000;

// One row of an expected screen: its text from column 1, and for each cell a
// hex digit for the foreground colour or '.' for a cell nothing wrote (it
// keeps the attribute the screen was cleared in). Rows 1 and 2 are written
// on the background of the start-up attribute, every later row on black.
struct Row {
  int row;
  std::u32string text;
  std::string colours;
};

const std::u32string kDetecting = U"Detecting Sound Card ";
const std::string kDetectingColours =
    "FD58888888"
    "FD5888"
    "FD588";
const std::u32string kAddress = U"SoundBlaster Address ";
const std::string kAddressColours =
    "FD58888888888"
    "FD588888";
const std::u32string kIrq = U"SoundBlaster IRQ     ";
const std::string kIrqColours =
    "FD58888888888"
    "FD5"
    "55555";
const std::string kValueColours =
    "7"
    "8888888888"
    "7";

std::vector<Row> CommonRows() {
  return {
      {1, U"v1 ·QM· ∙S∙O∙U∙N∙D ∙S∙Y∙S∙T∙E∙M∙  (15-NOV-94) ",
       "888"
       "3BB3"
       "3"
       "9B9B9B9B9B"
       "B"
       "9B9B9B9B9B9B9"
       "99"
       "888888888888"},
      {2, std::u32string(78, U'═') + U" ", std::string(79, '8')},
      {7, U"Detecting OE/DMPI    [Real Mode ]",
       "FD58888888"
       "FD5"
       "88888888"
       "7"
       "FB333FB33"
       "77"},
      {8, U"Sound Mixing         [20000     ]",
       "FD5888"
       "FD5"
       "888888888888"
       "7"
       "88888"
       "777777"},
      {10, U"Initializing Music ... ",
       "FA2"
       "8888888888"
       "FA2"
       "8888888"},
  };
}

std::vector<Row> CardScreen(const std::u32string& port, const std::u32string& irq) {
  std::vector<Row> rows = CommonRows();
  rows.push_back({3, kDetecting + U"[─] .... SoundBlaster Detected ",
                  kDetectingColours + "787"
                                      "."
                                      "F7888"
                                      "FB39111193BF"
                                      "FFFFFFFFFF"});
  const auto field = [](const std::u32string& v) {
    return U"[" + v + std::u32string(10 - v.size(), U' ') + U"]";
  };
  rows.push_back({4, kAddress + field(port), kAddressColours + kValueColours});
  rows.push_back({5, kIrq + field(irq), kIrqColours + kValueColours});
  return rows;
}

std::vector<Row> NoCardScreen() {
  std::vector<Row> rows = CommonRows();
  rows.push_back({3, kDetecting + U"[─]  No Sound Card Detected",
                  kDetectingColours +
                      "787"
                      "." +
                      std::string(23, 'B')});
  rows.push_back({4, kAddress + U"[Skipped...]",
                  kAddressColours + "7"
                                    "FB33333333"
                                    "7"});
  rows.push_back({5, kIrq + U"[Skipped...]",
                  kIrqColours + "7"
                                "FB33333333"
                                "7"});
  return rows;
}

// Compares every cell of the screen with the expected rows.
void ExpectScreen(const pc::TextCells& cells, const std::vector<Row>& rows, uint8_t start_attr,
                  const std::string& what) {
  int mismatches = 0;
  for (int y = 1; y <= pc::kRows; ++y) {
    const Row* row = nullptr;
    for (const Row& r : rows) {
      if (r.row == y) row = &r;
    }
    const std::string text = row ? qmtest::Cp437(row->text) : "";
    ASSERT_EQ(row ? row->colours.size() : 0, text.size())
        << "expected row " << y << " is malformed";
    for (int x = 1; x <= pc::kColumns; ++x) {
      const std::size_t i = static_cast<std::size_t>(x - 1);
      int want_char = ' ';
      int want_attr = start_attr;
      if (i < text.size() && row->colours[i] != '.') {
        want_char = static_cast<uint8_t>(text[i]);
        const int background = y <= 2 ? (start_attr & 0x70) : 0;
        want_attr = background | std::stoi(std::string(1, row->colours[i]), nullptr, 16);
      }
      if (cells.Char(x, y) == want_char && cells.Attr(x, y) == want_attr) continue;
      if (++mismatches <= 8) {
        ADD_FAILURE() << what << " at " << x << "," << y << ": char " << int(cells.Char(x, y))
                      << " attr " << std::hex << int(cells.Attr(x, y)) << ", want char " << std::dec
                      << want_char << " attr " << std::hex << want_attr;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << what << ": cells that differ";
}

struct DetectionRig {
  qmtest::TestMachine t;
  qmtest::CardSlots slots{t.machine};

  explicit DetectionRig(std::optional<Config> card, uint8_t start_attr = 0x07) {
    if (card) slots.Plug(*card);
    t.cells().Attr(1, 1) = start_attr;
    t.con().InitConsole();
  }
  void Run() { qm::RunDetectionScreen(t.program); }
  qm::ProgramState& state() { return t.program.state; }
  std::vector<int64_t> FrameTimesMs() const {
    std::vector<int64_t> times;
    for (const auto& f : t.backend.Frames()) times.push_back(f.time_ns / kMs);
    return times;
  }
};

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
    std::vector<Row> screen;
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
    ExpectScreen(r.t.cells(), c.screen, 0x07, c.name);
    EXPECT_EQ(r.state().SoundOn, c.sound_on) << c.name;
    EXPECT_EQ(r.state().SoundDevice, c.sound_on ? 7 : 255) << c.name;
    EXPECT_EQ(r.state().StepCount, 43) << c.name;
    EXPECT_EQ(r.state().DetectSpinStep, 3) << c.name;
    EXPECT_EQ(r.t.con().WhereX(), 24) << c.name;
    EXPECT_EQ(r.t.con().WhereY(), 10) << c.name;
    EXPECT_EQ(r.t.con().TextAttr(), 0x08) << c.name;
    EXPECT_TRUE(r.t.machine.CursorHidden()) << c.name;
  }
}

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
    for (int x = 23; x <= 32; ++x) s += static_cast<char>(cells.Char(x, y));
    return s;
  };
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
    ExpectScreen(r.t.cells(), card ? CardScreen(U"220", U"5") : NoCardScreen(), 0x1E, what);
    EXPECT_EQ(r.t.cells().Attr(80, 1), 0x1E) << what;
    EXPECT_EQ(r.t.cells().Attr(25, 3), 0x1E) << what << ": the gap before the result";
    EXPECT_EQ(r.t.cells().Attr(1, 6), 0x1E) << what << ": the empty row";
    EXPECT_EQ(r.t.cells().Attr(1, 3), 0x0F) << what << ": text from row 3 on is on black";
  }
}

// A player that starts every module it is given.
class RecordingPlayer : public qm::MusicPlayer {
 public:
  void DetectOutputs() override {}
  void SetChannelVolumes(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  void PlayModule(uint16_t& result, uint16_t device, uint16_t, int16_t, int16_t,
                  const std::string&) override {
    devices.push_back(device);
    result = kPlaying;
  }
  void StopModule() override {}
  std::vector<uint16_t> devices;
};

TEST(DetectionScreen, ProgramGoesOnToTheTitleAfterItsPause) {
  struct Case {
    const char* name;
    std::optional<Config> card;
    std::vector<Row> screen;
    int64_t title_after_ms;  // the screen's pauses and the driver's
    std::vector<uint16_t> music_started_on;
  } cases[] = {
      {"no card", std::nullopt, NoCardScreen(), 3790 + 100, {}},
      {"card at 220 line 5", Config{0x220, 5}, CardScreen(U"220", U"5"), 5790 + 1850, {7}},
      {"interrupt never comes", Config{0x220, 10}, CardScreen(U"220", U"0"), 5790 + 1850, {7}},
  };
  for (const Case& c : cases) {
    qmtest::TestMachine t;
    qmtest::CardSlots slots(t.machine);
    if (c.card) slots.Plug(*c.card);
    RecordingPlayer player;
    t.backend.Wait(10000);
    t.backend.Type("\x1b");
    EXPECT_EQ(qm::RunProgram(t.machine, player, {}), 0) << c.name;
    EXPECT_EQ(player.devices, c.music_started_on) << c.name;

    // The detection screen is the last frame before the title art comes in.
    const auto& frames = t.backend.Frames();
    std::size_t first_after = 0;
    while (first_after < frames.size() && frames[first_after].time_ns < c.title_after_ms * kMs) {
      ++first_after;
    }
    ASSERT_GT(first_after, 0u) << c.name;
    ASSERT_LT(first_after, frames.size()) << c.name;
    ExpectScreen(frames[first_after - 1].cells, c.screen, 0x07, c.name);
    EXPECT_LT(frames[first_after].time_ns, c.title_after_ms * kMs + pc::Machine::kFrameNs)
        << c.name;
  }
}

}  // namespace
