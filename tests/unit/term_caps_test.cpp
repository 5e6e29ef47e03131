#include "terminal/term_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/color_mode.h"

namespace {

using host::OutputMode;

// What terminals answer to CapabilityQuery(), byte for byte. xterm 379, VTE
// 0.70 (lxterminal) and tmux 3.3a were recorded on Debian 12; kitty, foot and
// the Linux console answer as their documentation and sources say.
struct Terminal {
  const char* name;
  std::string_view answer;
  std::string_view term, colorterm;  // what the terminal puts in the environment
  std::string_view version;
  bool rgb_tcap, sgr_readback;
  OutputMode mode;  // what the program then draws in
};
const Terminal kTerminals[] = {
    {"xterm 379",
     "\x1bP>|XTerm(379)\x1b\\\x1bP1$r0;38:2::17:34:51m\x1b\\"
     "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
     "xterm", "", "XTerm(379)", false, true, OutputMode::kTrueColor},
    {"VTE 0.70", "\x1bP0$r\x1b\\\x1b[?65;1;9c", "xterm-256color", "truecolor", "", false, false,
     OutputMode::kTrueColor},
    {"VTE 0.70 without COLORTERM", "\x1bP0$r\x1b\\\x1b[?65;1;9c", "xterm-256color", "", "", false,
     false, OutputMode::k256},
    {"kitty 0.26",
     "\x1bP>|kitty(0.26.5)\x1b\\\x1bP1+r524742=382F382F38\x1b\\\x1bP1+r5463\x1b\\"
     "\x1bP1$r0;38:2:17:34:51m\x1b\\\x1b[?62;c",
     "xterm-kitty", "", "kitty(0.26.5)", true, true, OutputMode::kTrueColor},
    {"foot 1.13",
     "\x1bP>|foot(1.13.1)\x1b\\\x1bP1+r524742=38\x1b\\\x1bP0+r5463\x1b\\\x1b[?62;4;22c", "foot", "",
     "foot(1.13.1)", true, false, OutputMode::kTrueColor},
    {"tmux 3.3a", "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", "tmux-256color", "", "tmux 3.3a", false,
     false, OutputMode::k256},
    {"Linux console", "\x1b[?6c", "linux", "", "", false, false, OutputMode::kPaletteLinux},
    {"a terminal that answers nothing", "", "vt220", "", "", false, false, OutputMode::k256},
};

TEST(TermCaps, RecordedAnswersOfRealTerminals) {
  for (const Terminal& t : kTerminals) {
    SCOPED_TRACE(t.name);
    const term::TermAnswers got = term::ParseTermAnswers(t.answer);
    EXPECT_EQ(got.complete, !t.answer.empty());
    EXPECT_EQ(got.version, t.version);
    EXPECT_EQ(got.rgb_tcap, t.rgb_tcap);
    EXPECT_EQ(got.sgr_readback, t.sgr_readback);
    EXPECT_EQ(got.rest, "");
    const term::ColorEnv env{t.term, t.colorterm, "", ""};
    EXPECT_EQ(term::ChooseColorMode(env, &got), t.mode);
  }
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

// Where the environment decides, the terminal is not asked at all.
TEST(TermCaps, AskedOnlyWhenTheEnvironmentLeavesItOpen) {
  const struct {
    term::ColorEnv env;
    bool decides;
  } cases[] = {
      {{"xterm", "", "", ""}, false},
      {{"xterm-256color", "", "1", ""}, false},
      {{"xterm-256color", "truecolor", "", ""}, true},
      {{"xterm-direct", "", "", ""}, true},
      {{"linux", "", "", ""}, true},
      {{"xterm", "", "", "256"}, true},
      {{"xterm", "", "", "other"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(term::EnvironmentDecidesColor(c.env), c.decides)
        << "TERM=" << c.env.term << " COLORTERM=" << c.env.colorterm
        << " QM_PALETTE=" << c.env.qm_palette << " QM_COLOR=" << c.env.qm_color;
  }
}

}  // namespace
