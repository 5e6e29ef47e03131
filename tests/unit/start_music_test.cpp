/*
 * Runs StartMusic with a player whose answer each test chooses, and checks the calls made, the
 * screen, the keys used up and whether sound stays on. MusicStart sets the state and cursor that
 * StartMusic begins from, and keys are queued before the call because messages wait for them
 * inside it. An expected screen starts as a copy of the cells before the call and gets the message
 * rows put in, so text in a wrong place fails as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/program.h"
#include "sound/music_player.h"
#include "support/music_messages.h"
#include "support/test_machine.h"

namespace {

using qmtest::Indented;
using qmtest::kDot;
using qmtest::kSquare;
using qmtest::Put;
using qmtest::Span;
using qmtest::Tagged;

constexpr uint8_t kDarkGrey = 8;

// StartMusic as the start-up calls it: a card found, the detection screen's
// cursor at column 24 of row 10 in dark grey.
struct MusicStart : qmtest::TestMachine {
  explicit MusicStart(uint16_t result) : TestMachine({.music = result}) {
    // Without this StartMusic returns before it touches the player, and no result would be
    // handled.
    program.state.SoundOn = true;
    program.state.SoundDevice = qm::MusicPlayer::kSoundBlaster;
    con().GotoXY(24, 10);
    con().TextColor(kDarkGrey);
  }
  // Runs StartMusic; false when it waited for a key that never came.
  bool Start() {
    try {
      qm::StartMusic(program, "QM_MUSIC.DAT");
      return true;
    } catch (const pc::Halt&) {
      return false;
    }
  }
};

void ExpectSameScreen(const pc::TextCells& got, const pc::TextCells& want) {
  // Equal screens give an empty text; otherwise the text returned appears in the failure message.
  EXPECT_EQ(qmtest::CompareRows(got, want), "");
}

TEST(StartMusic, CallsThePlayerInOrderWithTheValuesItHandsOver) {
  MusicStart m(qm::MusicPlayer::kPlaying);
  ASSERT_TRUE(m.Start());
  EXPECT_EQ(m.player.calls,
            (std::vector<std::string>{"DetectOutputs", "SetChannelVolumes(255,255,255,255)",
                                      "PlayModule(7,16000,0,4,QM_MUSIC.DAT)"}));
  // These three are the second to fourth arguments of PlayModule above, kept in the state as well.
  EXPECT_EQ(m.program.state.MixRate, 16000);
  EXPECT_EQ(m.program.state.PlayerFlag, 0);
  EXPECT_EQ(m.program.state.StepCount, 4);
  EXPECT_EQ(m.program.state.MusicResult, 0);
  EXPECT_TRUE(m.program.state.SoundOn);
}

TEST(StartMusic, DoesNothingWithoutSound) {
  MusicStart m(qm::MusicPlayer::kPlaying);
  m.program.state.SoundOn = false;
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
    // The key pressed before the call is still waiting, so StartMusic read none.
    EXPECT_EQ(m.machine.keyboard.Count(), 1u) << "result " << result;
    EXPECT_TRUE(m.program.state.SoundOn) << "result " << result;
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
  // The text starts after 11 + 2 columns of indent, "Music File is Called " has 21 characters, and
  // the dot with the file name has 14. That puts the cursor at column 49, still on row 14 because
  // no line break follows.
  EXPECT_EQ(m.program.con.WhereX(), 1 + 11 + 2 + 21 + 14);
  EXPECT_EQ(m.program.con.WhereY(), 14);
  EXPECT_EQ(m.program.con.TextAttr(), 7);
  EXPECT_FALSE(m.program.state.SoundOn);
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
  // Unlike the missing-module message, this one ends its last line with a line break, so the
  // cursor is at the start of row 16.
  EXPECT_EQ(m.program.con.WhereX(), 1);
  EXPECT_EQ(m.program.con.WhereY(), 16);
  EXPECT_FALSE(m.program.state.SoundOn);
  EXPECT_TRUE(m.backend.ScriptDone());
  EXPECT_FALSE(m.program.con.KeyPressed());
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
    // The limit gives a wait without further keys an end, which Start reports as false. With "x"
    // the no-memory message gets its first key and must still be waiting for the second.
    m.backend.SetIdleLimit(1000);
    m.backend.Type(c.keys);
    EXPECT_EQ(m.Start(), c.returns) << "result " << c.result << " keys '" << c.keys << "'";
  }
}

TEST(StartMusic, ExtendedKeySatisfiesBothReadsOfNoMemory) {
  MusicStart m(qm::MusicPlayer::kNoMemory);
  // An extended key is read in two steps, first 0 and then its scan code. The two reads of the
  // no-memory message take both halves of this one key, so 'z' is not touched.
  m.machine.keyboard.Press({0, 72});
  m.machine.keyboard.Press({'z', 0x2C});
  ASSERT_TRUE(m.Start());
  EXPECT_EQ(m.machine.keyboard.Count(), 1u);
  EXPECT_EQ(m.program.con.ReadKey(), 'z') << "the key after the extended one is the next reader's";
}

TEST(StartMusic, ExtendedKeyAfterMissingModuleLeavesItsScanCodeForTheMenu) {
  MusicStart m(qm::MusicPlayer::kCannotLoad);
  // The single read of this message takes the 0 and leaves 80 behind. The next reader gets it as
  // an ordinary character, with nothing to show that it belonged to an extended key.
  m.machine.keyboard.Press({0, 80});
  ASSERT_TRUE(m.Start());
  EXPECT_TRUE(m.program.con.KeyPressed());
  EXPECT_EQ(m.program.con.ReadKey(), 80);
}

TEST(StartMusic, AlreadyPlayingWritesOnePlainLineAndGoesOn) {
  MusicStart m(qm::MusicPlayer::kAlreadyPlaying);
  pc::TextCells want = m.machine.cells;
  m.machine.keyboard.Press({'a', 0x1E});
  ASSERT_TRUE(m.Start());
  // This line has no indent or colour of its own: it goes on at the cursor, column 24 of row 10,
  // in the dark grey already set, and then breaks to row 11.
  Put(want, 24, 10, {{kDot + "QM" + kDot + " ERROR " + kSquare + " Already playing", kDarkGrey}});
  ExpectSameScreen(m.machine.cells, want);
  EXPECT_EQ(m.program.con.WhereX(), 1);
  EXPECT_EQ(m.program.con.WhereY(), 11);
  EXPECT_TRUE(m.program.state.SoundOn);
  EXPECT_EQ(m.machine.keyboard.Count(), 1u);
}

}  // namespace
