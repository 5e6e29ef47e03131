#include "terminal/term_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/color_mode.h"

namespace {

using host::OutputMode;

// What terminals answer to CapabilityQuery(), byte for byte. xterm 379,
// rxvt-unicode 9.30, st 0.9, VTE 0.70 (lxterminal) and tmux 3.3a were
// recorded on Debian 12 (under a virtual X display); kitty, foot and the Linux
// console answer as their documentation and sources say. st and
// rxvt-unicode are known by their TERM and never asked: st writes a line on
// its error output for every request it does not know.
struct Terminal {
  const char* name;
  std::string_view answer;
  std::string_view term, colorterm;  // what the terminal puts in the environment
  std::string_view version;
  bool rgb_tcap, sgr_readback, palette;
  int sync_answer;  // DECRQM's answer for mode 2026, -1 none
  OutputMode mode;  // what the program then draws in
  bool sync;        // and whether in synchronized output
  bool asked;
};
const Terminal kTerminals[] = {
    {"xterm 379",
     "\x1bP>|XTerm(379)\x1b\\\x1bP1$r0;38:2::17:34:51m\x1b\\\x1b[?2026;0$y"
     "\x1b]4;1;rgb:cdcd/0000/0000\a\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     "xterm", "", "XTerm(379)", false, true, true, 0, OutputMode::kTrueColor, false, true},
    {"rxvt-unicode 9.30", "\x1b[?2026;0$y\x1b]4;1;rgb:cdcd/0000/0000\a\x1b[?1;2c",
     "rxvt-unicode-256color", "rxvt-xpm", "", false, false, true, 0, OutputMode::kTrueColor, false,
     false},
    {"rxvt-unicode 9.30 answering ST with a lone ESC",
     "\x1b[?2026;0$y\x1b]4;1;rgb:cdcd/0000/0000\x1b\x1b[?1;2c", "rxvt-unicode-256color", "rxvt-xpm",
     "", false, false, true, 0, OutputMode::kTrueColor, false, false},
    {"st 0.9", "\x1b]4;1;rgb:cdcd/0000/0000\a\x1b[?6c", "st-256color", "", "", false, false, true,
     -1, OutputMode::kTrueColor, false, false},
    {"VTE 0.70", "\x1bP0$r\x1b\\\x1b[?2026;4$y\x1b]4;1;rgb:aaaa/0000/0000\a\x1b[?65;1;9c",
     "xterm-256color", "truecolor", "", false, false, true, 4, OutputMode::kTrueColor, false, true},
    {"VTE 0.70 without COLORTERM",
     "\x1bP0$r\x1b\\\x1b[?2026;4$y\x1b]4;1;rgb:aaaa/0000/0000\a\x1b[?65;1;9c", "xterm-256color", "",
     "", false, false, true, 4, OutputMode::kPaletteOsc, false, true},
    {"kitty 0.26",
     "\x1bP>|kitty(0.26.5)\x1b\\\x1bP1+r524742=382F382F38\x1b\\\x1bP1+r5463\x1b\\"
     "\x1bP1$r0;38:2:17:34:51m\x1b\\\x1b[?2026;2$y\x1b]4;1;rgb:cc/04/03\x1b\\\x1b[?62;c",
     "xterm-kitty", "", "kitty(0.26.5)", true, true, true, 2, OutputMode::kTrueColor, true, true},
    {"foot 1.13",
     "\x1bP>|foot(1.13.1)\x1b\\\x1bP1+r524742=38\x1b\\\x1bP0+r5463\x1b\\\x1b[?2026;2$y"
     "\x1b]4;1;rgb:cc/00/00\x1b\\\x1b[?62;4;22c",
     "foot", "", "foot(1.13.1)", true, false, true, 2, OutputMode::kTrueColor, true, true},
    {"tmux 3.3a", "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", "tmux-256color", "", "tmux 3.3a", false,
     false, false, -1, OutputMode::k256, false, true},
    {"a terminal that tells its palette and nothing else",
     "\x1b]4;1;rgb:aaaa/0000/0000\x1b\\\x1b[?62;1;6c", "xterm-256color", "", "", false, false, true,
     -1, OutputMode::kPaletteOsc, false, true},
    {"Linux console", "\x1b[?6c", "linux", "", "", false, false, false, -1,
     OutputMode::kPaletteLinux, false, false},
    {"a terminal that answers nothing", "", "vt220", "", "", false, false, false, -1,
     OutputMode::k256, false, true},
};

TEST(TermCaps, RecordedAnswersOfRealTerminals) {
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(t.name);
    const term::TermAnswers got = term::ParseTermAnswers(t.answer);
    EXPECT_EQ(got.complete, !t.answer.empty());
    EXPECT_EQ(got.version, t.version);
    EXPECT_EQ(got.rgb_tcap, t.rgb_tcap);
    EXPECT_EQ(got.sgr_readback, t.sgr_readback);
    EXPECT_EQ(got.palette_reply, t.palette);
    EXPECT_EQ(got.sync_mode, t.sync_answer);
    EXPECT_EQ(got.rest, "");
    const term::ColorEnv env{t.term, t.colorterm, "", ""};
    EXPECT_EQ(term::WorthAskingTerminal(env), t.asked);
    const term::TermAnswers* heard = t.asked ? &got : nullptr;
    EXPECT_EQ(term::ChooseColorMode(env, heard), t.mode);
    EXPECT_EQ(term::ChooseSyncOutput(env, heard), t.sync);
  }
}

// A palette that answers is taken only where nothing better is at hand and
// nobody said otherwise.
TEST(TermCaps, PaletteModeByItselfOnlyWithoutBetterColoursOrASetting) {
  const term::TermAnswers palette_only = term::ParseTermAnswers("\x1b]4;1;rgb:aa/00/00\a\x1b[?6c");
  const struct {
    term::ColorEnv env;
    OutputMode mode;
  } cases[] = {
      {{"xterm-256color", "", "", ""}, OutputMode::kPaletteOsc},
      {{"xterm-256color", "", "0", ""}, OutputMode::k256},
      {{"xterm-256color", "", "", "256"}, OutputMode::k256},
      {{"xterm-256color", "", "", "24bit"}, OutputMode::kTrueColor},
      {{"xterm-256color", "truecolor", "", ""}, OutputMode::kTrueColor},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(term::ChooseColorMode(c.env, &palette_only), c.mode)
        << "COLORTERM=" << c.env.colorterm << " QM_PALETTE=" << c.env.qm_palette
        << " QM_COLOR=" << c.env.qm_color;
  }
}

TEST(TermCaps, SyncOnlyWhereTheTerminalHasIt) {
  const struct {
    std::string_view decrqm;
    bool sync;
  } cases[] = {
      {"\x1b[?2026;0$y", false},  // not known to it
      {"\x1b[?2026;1$y", true},   // set
      {"\x1b[?2026;2$y", true},   // reset: there to be set
      {"\x1b[?2026;3$y", true},   // set for good
      {"\x1b[?2026;4$y", false},  // reset for good
      {"\x1b[?2027;2$y", false},  // another mode
      {"", false},
  };
  for (const auto& c : cases) {
    const term::TermAnswers got = term::ParseTermAnswers(std::string(c.decrqm) + "\x1b[?62c");
    EXPECT_EQ(term::ChooseSyncOutput({"xterm-256color", "", "", ""}, &got), c.sync)
        << std::string(c.decrqm.substr(1));
  }
  EXPECT_TRUE(term::ChooseSyncOutput({"alacritty", "truecolor", "", ""}));
}

// The answers arrive in pieces, with keys typed before and after them: a
// piece cut off is not in yet, and every key is kept for the keyboard.
TEST(TermCaps, AnswersInPiecesAndKeysAroundThem) {
  const std::string whole =
      "a\x1b[A\x1bP>|XTerm(379)\x1b\\\x1bP1$r0;38:2::17:34:51m\x1b\\\x1b[?64;1;2c"
      "b\r";
  for (std::size_t cut = 0; cut < whole.find("b\r"); ++cut) {
    const term::TermAnswers part = term::ParseTermAnswers(std::string_view(whole).substr(0, cut));
    EXPECT_FALSE(part.complete) << "cut at " << cut;
  }
  const term::TermAnswers all = term::ParseTermAnswers(whole);
  EXPECT_TRUE(all.complete);
  EXPECT_EQ(all.version, "XTerm(379)");
  EXPECT_TRUE(all.sgr_readback);
  EXPECT_EQ(all.rest, "a\x1b[Ab\r");
}

TEST(TermCaps, ReadBackCountsOnlyTheColourThatWasSet) {
  const struct {
    std::string_view answer;
    bool readback;
  } cases[] = {
      {"\x1bP1$r0;38:2::17:34:51m\x1b\\", true},  // xterm, with a colour-space field
      {"\x1bP1$r0;38;2;17;34;51m\x1b\\", true},   // semicolons
      {"\x1bP1$r38:2:0:17:34:51m\x1b\\", true},   // a colour-space number
      {"\x1bP0$r0;38:2::17:34:51m\x1b\\", true},  // old xterms: the digits swapped
      {"\x1bP1$r0;38;5;67m\x1b\\", false},        // brought down to the 256 colours
      {"\x1bP1$r0m\x1b\\", false},                // the colour dropped
      {"\x1bP0$r\x1b\\", false},                  // not understood
      {"\x1bP1$r0;48;2;17;34;51m\x1b\\", false},  // some other colour
  };
  for (const auto& c : cases) {
    EXPECT_EQ(term::ParseTermAnswers(c.answer).sgr_readback, c.readback)
        << std::string(c.answer.substr(2));
  }
}

// Only a terminal whose answers are known by its name is not asked.
TEST(TermCaps, AskedUnlessTheNameTellsItAll) {
  const struct {
    std::string_view term;
    bool asked;
  } cases[] = {
      {"xterm", true},         {"xterm-256color", true}, {"xterm-direct", true},
      {"tmux-256color", true}, {"linux", false},         {"st-256color", false},
      {"st", false},           {"rxvt-unicode", false},  {"rxvt-unicode-256color", false},
      {"stterm", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(term::WorthAskingTerminal({c.term, "", "", ""}), c.asked) << "TERM=" << c.term;
  }
}

}  // namespace
