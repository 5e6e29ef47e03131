// The music start in the whole program: what the player hears of on every
// way out, and the messages for a module that does not start, shown below
// the detection screen with the keys they take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program.h"
#include "sound/music_player.h"
#include "support/music_messages.h"
#include "support/test_machine.h"

namespace {

using qmtest::Indented;
using qmtest::kDot;
using qmtest::Put;
using qmtest::Span;
using qmtest::Tagged;
using qmtest::TestMachine;

// A card at 220 on line 5, or none; the player starts every module.
const qmtest::MachineSetup kCard{.cards = {{0x220, 5}}, .music = qm::MusicPlayer::kPlaying};
const qmtest::MachineSetup kNoCard{.music = qm::MusicPlayer::kPlaying};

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
    TestMachine t(c.card ? kCard : kNoCard);
    t.backend.Wait(8000);
    if (c.press_break) {
      t.backend.Break();
    } else {
      t.backend.Type("\x1b");
    }
    EXPECT_EQ(t.Run(c.args), c.exit_code) << c.name;
    ASSERT_FALSE(t.player.calls.empty()) << c.name;
    for (const std::string& call : t.player.calls) EXPECT_EQ(call, "StopModule") << c.name;
  }
}

// With the music playing, the last the player hears of on every way out is
// StopModule.
TEST(StartMusic, WholeRunWithMusicStopsItOnTheWayOut) {
  for (bool press_break : {false, true}) {
    TestMachine t(kCard);
    t.backend.Wait(8000);
    if (press_break) {
      t.backend.Break();
    } else {
      t.backend.Type("\x1b");
    }
    EXPECT_EQ(t.Run({}), press_break ? 255 : 0);
    ASSERT_GE(t.player.calls.size(), 4u);
    EXPECT_EQ(t.player.calls[2], "PlayModule(7,16000,0,4,QM_MUSIC.DAT)");
    EXPECT_EQ(t.player.calls.back(), "StopModule") << (press_break ? "break" : "Esc");
  }
}

// The whole program with a card at 220 on line 5 and a player that answers
// with the result a case asks for.
struct CardRun : TestMachine {
  explicit CardRun(uint16_t result) : TestMachine({.cards = {{0x220, 5}}, .music = result}) {
    backend.Wait(9000);  // the message is up by then
  }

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
};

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
    EXPECT_EQ(run.Run({}), 0) << "result " << c.result;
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
    EXPECT_EQ(qmtest::CompareRows(*shown, want, 11, 16), "");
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
    EXPECT_EQ(run.Run({}), 0) << "result " << c.result;
    EXPECT_EQ(run.LitMenuEntry(), c.lit_entry) << "result " << c.result;
  }
}

}  // namespace
