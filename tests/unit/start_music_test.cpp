#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/program.h"
#include "pc/headless.h"
#include "support/recording_player.h"
#include "support/sound_cards.h"
#include "support/test_machine.h"

namespace {

using qmtest::RecordingPlayer;

constexpr uint8_t kDarkGrey = 8;

// StartMusic as the start-up calls it: a card found, the detection screen's
// cursor at column 24 of row 10 in dark grey.
struct MusicStart {
  explicit MusicStart(uint16_t result) : player(result) {
    p.state.SoundOn = true;
    p.state.SoundDevice = qm::MusicPlayer::kSoundBlaster;
    p.con.GotoXY(24, 10);
    p.con.TextColor(kDarkGrey);
  }
  // Runs StartMusic; false when it waited for a key that never came.
  bool Start() {
    try {
      qm::StartMusic(p, "QM_MUSIC.DAT");
      return true;
    } catch (const pc::Halt&) {
      return false;
    }
  }

  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  RecordingPlayer player;
  qm::Program p{machine, player, {}};
};

// Expected cells: runs of text in one colour written from a starting cell.
struct Span {
  std::string text;
  uint8_t color;
};

void Put(pc::TextCells& cells, int x, int y, const std::vector<Span>& runs) {
  for (const Span& r : runs) {
    for (char ch : r.text) {
      cells.Char(x, y) = static_cast<uint8_t>(ch);
      cells.Attr(x, y) = r.color;
      ++x;
    }
  }
}

void ExpectSameScreen(const pc::TextCells& got, const pc::TextCells& want) {
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(got.Char(x, y), want.Char(x, y)) << "char at (" << x << "," << y << ")";
      ASSERT_EQ(got.Attr(x, y), want.Attr(x, y)) << "attr at (" << x << "," << y << ")";
    }
  }
}

const std::string kDot = "\xFA";
const std::string kSquare = "\xFE";
const std::string kIndent(11, ' ');

std::vector<Span> Tagged(const std::string& text) {
  return {{kDot, 7}, {"QM", 15}, {kDot + " ", 7}, {"ERROR ", 13}, {kSquare + " ", 5}, {text, 15}};
}

std::vector<Span> Indented(const std::vector<Span>& rest) {
  std::vector<Span> runs = {{kIndent, 15}, {kSquare + " ", 5}};
  runs.insert(runs.end(), rest.begin(), rest.end());
  return runs;
}

TEST(StartMusic, CallsThePlayerInOrderWithTheValuesItHandsOver) {
  MusicStart m(qm::MusicPlayer::kPlaying);
  ASSERT_TRUE(m.Start());
  EXPECT_EQ(m.player.calls,
            (std::vector<std::string>{"DetectOutputs", "SetChannelVolumes(255,255,255,255)",
                                      "PlayModule(7,16000,0,4,QM_MUSIC.DAT)"}));
  EXPECT_EQ(m.p.state.MixRate, 16000);
  EXPECT_EQ(m.p.state.PlayerFlag, 0);
  EXPECT_EQ(m.p.state.StepCount, 4);
  EXPECT_EQ(m.p.state.MusicResult, 0);
  EXPECT_TRUE(m.p.state.SoundOn);
}

TEST(StartMusic, DoesNothingWithoutSound) {
  MusicStart m(qm::MusicPlayer::kPlaying);
  m.p.state.SoundOn = false;
  const pc::TextCells before = m.machine.cells;
  ASSERT_TRUE(m.Start());
  EXPECT_TRUE(m.player.calls.empty());
  ExpectSameScreen(m.machine.cells, before);
}

TEST(StartMusic, SuccessAndUnknownResultsLeaveScreenAndKeysAlone) {
  for (uint16_t result : {0, 3, 7, 255}) {
    MusicStart m(result);
    m.machine.keyboard.Press({'a', 0x1E});
    const pc::TextCells before = m.machine.cells;
    ASSERT_TRUE(m.Start()) << "result " << result;
    ExpectSameScreen(m.machine.cells, before);
    EXPECT_EQ(m.machine.keyboard.Count(), 1u) << "result " << result;
    EXPECT_TRUE(m.p.state.SoundOn) << "result " << result;
  }
}

TEST(StartMusic, MissingModuleMessageOnRows12To14ThenOneKey) {
  MusicStart m(qm::MusicPlayer::kCannotLoad);
  pc::TextCells want = m.machine.cells;
  m.backend.Type("x");
  ASSERT_TRUE(m.Start());
  Put(want, 1, 12, Tagged("Cant Locate Mod, or Error in MOD File!"));
  Put(want, 1, 13, Indented({{"Application Generator will Continue Without Music", 15}}));
  Put(want, 1, 14, Indented({{"Music File is Called ", 15}, {kDot + " QM_MUSIC.DAT", 7}}));
  ExpectSameScreen(m.machine.cells, want);
  EXPECT_EQ(m.p.con.WhereX(), 1 + 11 + 2 + 21 + 14);
  EXPECT_EQ(m.p.con.WhereY(), 14);
  EXPECT_EQ(m.p.con.TextAttr(), 7);
  EXPECT_FALSE(m.p.state.SoundOn);
}

TEST(StartMusic, NoMemoryMessageOnRows12To15ThenTwoKeys) {
  MusicStart m(qm::MusicPlayer::kNoMemory);
  pc::TextCells want = m.machine.cells;
  m.backend.Type("xy");
  ASSERT_TRUE(m.Start());
  Put(want, 1, 12, Tagged("Not Enough DOS Memory to Load Music!"));
  Put(want, 1, 13, Indented({{"If you are Running from a DOSShell Please Exit", 15}}));
  Put(want, 1, 14, Indented({{"and run Application Generator Again. ", 15}}));
  Put(want, 1, 15, Indented({{"Application Generator will Continue Without Music", 15}}));
  ExpectSameScreen(m.machine.cells, want);
  EXPECT_EQ(m.p.con.WhereX(), 1);
  EXPECT_EQ(m.p.con.WhereY(), 16);
  EXPECT_FALSE(m.p.state.SoundOn);
  EXPECT_TRUE(m.backend.ScriptDone());
  EXPECT_FALSE(m.p.con.KeyPressed());
}

TEST(StartMusic, MessagesWaitForTheirKeys) {
  struct Case {
    uint16_t result;
    std::string keys;
    bool returns;
  } cases[] = {
      {qm::MusicPlayer::kCannotLoad, "", false},
      {qm::MusicPlayer::kNoMemory, "", false},
      {qm::MusicPlayer::kNoMemory, "x", false},
  };
  for (const Case& c : cases) {
    MusicStart m(c.result);
    m.backend.SetIdleLimit(1000);
    m.backend.Type(c.keys);
    EXPECT_EQ(m.Start(), c.returns) << "result " << c.result << " keys '" << c.keys << "'";
  }
}

TEST(StartMusic, ExtendedKeySatisfiesBothReadsOfNoMemory) {
  MusicStart m(qm::MusicPlayer::kNoMemory);
  m.machine.keyboard.Press({0, 72});
  m.machine.keyboard.Press({'z', 0x2C});
  ASSERT_TRUE(m.Start());
  EXPECT_EQ(m.machine.keyboard.Count(), 1u);
  EXPECT_EQ(m.p.con.ReadKey(), 'z') << "the key after the extended one is the next reader's";
}

TEST(StartMusic, ExtendedKeyAfterMissingModuleLeavesItsScanCodeForTheMenu) {
  MusicStart m(qm::MusicPlayer::kCannotLoad);
  m.machine.keyboard.Press({0, 80});
  ASSERT_TRUE(m.Start());
  EXPECT_TRUE(m.p.con.KeyPressed());
  EXPECT_EQ(m.p.con.ReadKey(), 80);
}

TEST(StartMusic, AlreadyPlayingWritesOnePlainLineAndGoesOn) {
  MusicStart m(qm::MusicPlayer::kAlreadyPlaying);
  pc::TextCells want = m.machine.cells;
  m.machine.keyboard.Press({'a', 0x1E});
  ASSERT_TRUE(m.Start());
  Put(want, 24, 10, {{kDot + "QM" + kDot + " ERROR " + kSquare + " Already playing", kDarkGrey}});
  ExpectSameScreen(m.machine.cells, want);
  EXPECT_EQ(m.p.con.WhereX(), 1);
  EXPECT_EQ(m.p.con.WhereY(), 11);
  EXPECT_TRUE(m.p.state.SoundOn);
  EXPECT_EQ(m.machine.keyboard.Count(), 1u);
}

// The whole program: without a card, or with /S, the player hears of
// nothing but StopModule on the way out, whichever way out it is.
TEST(StartMusic, WholeRunWithoutMusicOnlyStopsThePlayer) {
  struct Case {
    const char* name;
    bool card;
    std::vector<std::string> args;
    bool press_break;
    int exit_code;
  } cases[] = {
      {"no card, Esc", false, {}, false, 0},
      {"card and /S, Esc", true, {"/S"}, false, 0},
      {"/S and no card, Esc", false, {"/S"}, false, 0},
      {"no card, break in the menu", false, {}, true, 255},
      {"card and /S, break", true, {"/S"}, true, 255},
      {"usage screen", true, {"/X"}, false, 5},
  };
  for (const Case& c : cases) {
    pc::HeadlessBackend backend;
    pc::Machine machine{backend};
    qmtest::CardSlots slots{machine};
    if (c.card) slots.Plug({0x220, 5});
    RecordingPlayer player;
    backend.Wait(8000);
    if (c.press_break) {
      backend.Break();
    } else {
      backend.Type("\x1b");
    }
    EXPECT_EQ(qm::RunProgram(machine, player, c.args), c.exit_code) << c.name;
    ASSERT_FALSE(player.calls.empty()) << c.name;
    for (const std::string& call : player.calls) EXPECT_EQ(call, "StopModule") << c.name;
  }
}

// With the music playing, the last the player hears of on every way out is
// StopModule.
TEST(StartMusic, WholeRunWithMusicStopsItOnTheWayOut) {
  for (bool press_break : {false, true}) {
    pc::HeadlessBackend backend;
    pc::Machine machine{backend};
    qmtest::CardSlots slots{machine};
    slots.Plug({0x220, 5});
    RecordingPlayer player;
    backend.Wait(8000);
    if (press_break) {
      backend.Break();
    } else {
      backend.Type("\x1b");
    }
    EXPECT_EQ(qm::RunProgram(machine, player, {}), press_break ? 255 : 0);
    ASSERT_GE(player.calls.size(), 4u);
    EXPECT_EQ(player.calls[2], "PlayModule(7,16000,0,4,QM_MUSIC.DAT)");
    EXPECT_EQ(player.calls.back(), "StopModule") << (press_break ? "break" : "Esc");
  }
}

// The whole program with a card at 220 on line 5 and a player that answers
// with the result a case asks for.
struct CardRun {
  explicit CardRun(uint16_t result) : player(result) {
    slots.Plug({0x220, 5});
    backend.Wait(9000);  // the message is up by then
  }
  int Run() { return qm::RunProgram(machine, player, {}); }

  // The last frame that shows the message's first line.
  const pc::TextCells* MessageFrame() const {
    const pc::TextCells* found = nullptr;
    for (const auto& f : backend.Frames()) {
      if (f.cells.Char(6, 12) == 'E' && f.cells.Char(10, 12) == 'R') found = &f.cells;
    }
    return found;
  }
  // The menu row lit in the last frame before the farewell: 0 for the first entry.
  int LitMenuEntry() const {
    int lit = -1;
    for (const auto& f : backend.Frames()) {
      for (int entry = 0; entry < 7; ++entry) {
        if (f.cells.Attr(40, 11 + entry) == 0x3B) lit = entry;
      }
    }
    return lit;
  }

  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  qmtest::CardSlots slots{machine};
  RecordingPlayer player;
};

void ExpectRows(const pc::TextCells& got, const pc::TextCells& want, int first, int last) {
  for (int y = first; y <= last; ++y) {
    for (int x = 1; x <= 80; ++x) {
      ASSERT_EQ(got.Char(x, y), want.Char(x, y)) << "char at (" << x << "," << y << ")";
      ASSERT_EQ(got.Attr(x, y), want.Attr(x, y)) << "attr at (" << x << "," << y << ")";
    }
  }
}

TEST(StartMusicInTheProgram, MessagesShowBelowTheDetectionScreen) {
  struct Case {
    uint16_t result;
    std::vector<std::vector<Span>> lines;
  } cases[] = {
      {qm::MusicPlayer::kCannotLoad,
       {Tagged("Cant Locate Mod, or Error in MOD File!"),
        Indented({{"Application Generator will Continue Without Music", 15}}),
        Indented({{"Music File is Called ", 15}, {kDot + " QM_MUSIC.DAT", 7}})}},
      {qm::MusicPlayer::kNoMemory,
       {Tagged("Not Enough DOS Memory to Load Music!"),
        Indented({{"If you are Running from a DOSShell Please Exit", 15}}),
        Indented({{"and run Application Generator Again. ", 15}}),
        Indented({{"Application Generator will Continue Without Music", 15}})}},
  };
  for (const Case& c : cases) {
    CardRun run(c.result);
    run.backend.Type("xy\x1b");
    EXPECT_EQ(run.Run(), 0) << "result " << c.result;
    const pc::TextCells* shown = run.MessageFrame();
    ASSERT_NE(shown, nullptr) << "result " << c.result;
    pc::TextCells want;
    for (int y = 11; y <= 16; ++y) {
      for (int x = 1; x <= 80; ++x) {
        want.Char(x, y) = ' ';
        want.Attr(x, y) = shown->Attr(80, 25);
      }
    }
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      Put(want, 1, 12 + static_cast<int>(i), c.lines[i]);
    ExpectRows(*shown, want, 11, 16);
    EXPECT_EQ(run.player.calls.front(), "DetectOutputs");
    EXPECT_EQ(run.player.calls[2], "PlayModule(7,16000,0,4,QM_MUSIC.DAT)");
  }
}

TEST(StartMusicInTheProgram, AnExtendedKeyAfterTheMessage) {
  struct Case {
    uint16_t result;
    int lit_entry;  // where the menu's highlight ends
  } cases[] = {
      // Both codes go to the two reads of the memory message.
      {qm::MusicPlayer::kNoMemory, 0},
      // The scan code of Down (80, the letter P) is the menu's first key.
      {qm::MusicPlayer::kCannotLoad, 1},
  };
  for (const Case& c : cases) {
    CardRun run(c.result);
    run.backend.Extended(80);
    run.backend.Wait(3000);
    run.backend.Type("\x1b");
    EXPECT_EQ(run.Run(), 0) << "result " << c.result;
    EXPECT_EQ(run.LitMenuEntry(), c.lit_entry) << "result " << c.result;
  }
}

}  // namespace
