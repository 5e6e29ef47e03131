#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "support/model_terminal.h"
#include "terminal/color_mode.h"

namespace {

using host::OutputMode;
using qmtest::ModelTerminal;
using qmtest::TermColor;
using term::Renderer;
using term::View;

std::size_t Count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// What the eye sees in a cell: one solid colour, or a glyph in two colours.
std::string Appearance(char32_t cp, uint32_t fg, uint32_t bg) {
  if (cp == U' ' || cp == 0xA0) return "solid " + std::to_string(bg);
  if (cp == U'\u2588') return "solid " + std::to_string(fg);
  return std::to_string(cp) + " " + std::to_string(fg) + " on " + std::to_string(bg);
}

// The colour the terminal should show for a text colour in this mode: the
// DAC's, or in the 256-colour set the terminal's own colour of the nearest.
uint32_t Expected(OutputMode mode, const pc::Dac& dac, int color, const ModelTerminal& term) {
  const pc::Rgb rgb = dac.ColorRgb24(color);
  if (mode == OutputMode::k256) return term.Shown(TermColor::Index(host::Nearest256(rgb)), true);
  return host::PackedRgb(rgb);
}

void ExpectShows(const ModelTerminal& term, OutputMode mode, const pc::TextCells& cells,
                 const pc::Dac& dac, const std::string& where) {
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const uint8_t ch = cells.Char(x, y), attr = cells.Attr(x, y);
      const char32_t cp = ch == 0 || ch == 0xFF ? U' ' : pc::kCp437ToUnicode[ch];
      // The Linux console has no bright backgrounds: it shows the dark one.
      const int bg = mode == OutputMode::kPaletteLinux ? (attr >> 4) & 7 : cells.Background(attr);
      const std::string want =
          Appearance(cp, Expected(mode, dac, attr & 15, term), Expected(mode, dac, bg, term));
      const ModelTerminal::Cell& c = term.At(x, y);
      const std::string got = Appearance(c.glyph, term.Shown(c.fg, true), term.Shown(c.bg, false)) +
                              (c.blink ? " blinking" : "");
      ASSERT_EQ(got, want) << where << " at " << x << "," << y;
    }
  }
  ASSERT_EQ(term.Unexpected(), "") << where;
  ASSERT_EQ(term.scrolls(), 0) << where;
  ASSERT_FALSE(term.Unfinished()) << where;
}

void RandomCells(std::mt19937& rng, pc::TextCells& cells, int count) {
  static constexpr uint8_t kGlyphs[] = {0x00, 0x20, 0xFF, 0xDB, 0xB0, 0xB1, 0xB2,
                                        0xDC, 'A',  'z',  0x01, 0x7F, 0xC4, 0xFE};
  for (int i = 0; i < count; ++i) {
    const int x = 1 + static_cast<int>(rng() % pc::kColumns),
              y = 1 + static_cast<int>(rng() % pc::kRows);
    cells.Char(x, y) = kGlyphs[rng() % std::size(kGlyphs)];
    cells.Attr(x, y) = static_cast<uint8_t>(rng() % 128);
  }
}

// Whatever changes from frame to frame, the terminal ends up showing exactly
// what the PC shows: every cell, in every colour mode.
TEST(Renderer, TerminalShowsThePcScreenAfterEveryFrame) {
  for (const OutputMode mode : {OutputMode::kTrueColor, OutputMode::k256, OutputMode::kPaletteLinux,
                                OutputMode::kPaletteOsc}) {
    const std::string name(host::OutputModeName(mode));
    std::mt19937 rng(7);
    Renderer r(mode);
    r.SetLampRow(true);
    ModelTerminal term(ModelTerminal::Dialect::kModern, 80, Renderer::kLampRow);
    pc::TextCells cells;
    pc::Dac dac;
    RandomCells(rng, cells, 3000);
    for (int frame = 0; frame < 120; ++frame) {
      switch (frame % 4) {
        case 0:
          RandomCells(rng, cells, 1 + static_cast<int>(rng() % 40));
          break;
        case 1:  // a fade-like change of some DAC entries
          for (int c = 0; c < 16; ++c) {
            const int e = pc::Dac::EntryForColor(c);
            dac.Out(pc::Dac::kWriteIndexPort, static_cast<uint8_t>(e));
            for (int k = 0; k < 3; ++k)
              dac.Out(pc::Dac::kDataPort, static_cast<uint8_t>(rng() % 64));
          }
          break;
        case 2: {  // one row shifted left, as the marquee does
          const int y = 1 + static_cast<int>(rng() % pc::kRows);
          for (int x = 2; x < 80; ++x) {
            cells.Char(x, y) = cells.Char(x + 1, y);
            cells.Attr(x, y) = cells.Attr(x + 1, y);
          }
          break;
        }
        default:
          break;  // nothing changed
      }
      if (frame == 60) r.Invalidate();
      term.Feed(r.Frame({cells, dac, static_cast<uint8_t>(rng() & 0x70)}));
      ExpectShows(term, mode, cells, dac, name + " frame " + std::to_string(frame));
    }
  }
}

// A picture with iCE colours switches the blink off: the attribute's top bit
// is then a bright background, in every mode, and the cells it changes are
// drawn again when the blink comes on and off.
TEST(Renderer, TheTopBitIsABrightBackgroundWhileTheBlinkIsOff) {
  for (const OutputMode mode : {OutputMode::kTrueColor, OutputMode::k256, OutputMode::kPaletteLinux,
                                OutputMode::kPaletteOsc}) {
    const std::string name(host::OutputModeName(mode));
    Renderer r(mode);
    ModelTerminal term(ModelTerminal::Dialect::kModern);
    pc::TextCells cells;
    for (int i = 0; i < 2000; ++i) {
      cells.Char(1 + i % 80, 1 + i / 80) = i % 3 == 0 ? ' ' : static_cast<uint8_t>('A' + i % 26);
      cells.Attr(1 + i % 80, 1 + i / 80) = static_cast<uint8_t>(i % 256);
    }
    const pc::Dac dac;
    for (const bool blink : {true, false, true, false}) {
      cells.SetBlink(blink);
      term.Feed(r.Frame({cells, dac}));
      ExpectShows(term, mode, cells, dac, name + (blink ? " blinking" : " with iCE colours"));
    }
    const ModelTerminal::Cell& c = term.At(33, 3);  // cell 192, a blank of attribute C0: bright red
    if (mode == OutputMode::kPaletteOsc) {
      EXPECT_EQ(c.bg, TermColor::Index(9)) << name;
    } else if (mode == OutputMode::kTrueColor) {
      EXPECT_EQ(c.bg, TermColor::Rgb(0xFF5555)) << name;
    }
  }
}

TEST(Renderer, FrameIsSynchronizedAndEmptyWhenNothingChanged) {
  Renderer r(OutputMode::kTrueColor);
  pc::TextCells cells;
  pc::Dac dac;
  const std::string first = r.Frame({cells, dac});
  EXPECT_TRUE(first.starts_with("\x1b[?2026h\x1b[0m\x1b[H\x1b[2J"));
  EXPECT_TRUE(first.ends_with("\x1b[?2026l"));
  EXPECT_EQ(r.Frame({cells, dac}), "");
  cells.Char(5, 5) = 'x';
  EXPECT_EQ(r.Frame({cells, dac}), "\x1b[?2026h\x1b[5;5H\x1b[38;2;170;170;170mx\x1b[?2026l");
}

// A terminal that never said it has synchronized output is never sent it:
// st reports every such request on its error output.
TEST(Renderer, NoSynchronizedOutputWhereTheTerminalLacksIt) {
  Renderer r(OutputMode::kTrueColor);
  r.SetSync(false);
  pc::TextCells cells;
  pc::Dac dac;
  EXPECT_TRUE(r.Frame({cells, dac}).starts_with("\x1b[0m\x1b[H\x1b[2J"));
  cells.Char(5, 5) = 'x';
  EXPECT_EQ(r.Frame({cells, dac}), "\x1b[5;5H\x1b[38;2;170;170;170mx");
  EXPECT_EQ(r.SizeNotice(40, 10).find("2026"), std::string::npos);
}

// A blank needs only its background and a full block only its foreground:
// fading a screen of them sends no colour the eye cannot see.
TEST(Renderer, BlanksAndBlocksSendOnlyTheColourThatShows) {
  Renderer r(OutputMode::kTrueColor);
  pc::TextCells cells;
  cells.Fill(' ', 0x1F);  // white on blue blanks
  for (int x = 1; x <= 80; ++x) cells.Char(x, 10) = 0xDB;
  pc::Dac dac;
  r.Frame({cells, dac});
  dac.Out(pc::Dac::kWriteIndexPort, 1);  // blue darkens
  for (int k = 0; k < 3; ++k) dac.Out(pc::Dac::kDataPort, k == 2 ? 30 : 0);
  const std::string blue_fade = r.Frame({cells, dac});
  EXPECT_EQ(blue_fade.find("38;2"), std::string::npos) << "foreground sent for blanks";
  dac.Out(pc::Dac::kWriteIndexPort, 63);  // white darkens: only the blocks' row changes
  for (int k = 0; k < 3; ++k) dac.Out(pc::Dac::kDataPort, 40);
  const std::string white_fade = r.Frame({cells, dac});
  EXPECT_EQ(Count(white_fade, "8;2;"), 1U) << "one colour for the whole row of blocks";
  EXPECT_LT(white_fade.size(), 80U * 3 + 60);  // the blocks themselves and one colour
}

TEST(Renderer, PaletteModeFadesWithoutTouchingCells) {
  for (const OutputMode mode : {OutputMode::kPaletteLinux, OutputMode::kPaletteOsc}) {
    Renderer r(mode);
    pc::TextCells cells;
    for (int i = 0; i < 2000; ++i) {
      cells.Char(1 + i % 80, 1 + i / 80) = static_cast<uint8_t>('A' + i % 26);
      cells.Attr(1 + i % 80, 1 + i / 80) = static_cast<uint8_t>(i % 128);
    }
    pc::Dac dac;
    r.Frame({cells, dac});
    std::array<uint8_t, 768> e = dac.Entries();
    for (uint8_t& v : e) v = static_cast<uint8_t>(v / 2);
    dac.SetEntries(e);
    const std::string step = r.Frame({cells, dac});
    EXPECT_LT(step.size(), 400U) << host::OutputModeName(mode);
    EXPECT_EQ(Count(step, "\x1b["), 2U) << "cells redrawn in " << host::OutputModeName(mode);
    EXPECT_EQ(r.PaletteReset(), mode == OutputMode::kPaletteLinux ? "\x1b]R" : "\x1b]104\x1b\\");
  }
}

TEST(Renderer, LampChangeRedrawsOnlyThatLamp) {
  Renderer r(OutputMode::kTrueColor);
  r.SetLampRow(true);
  pc::TextCells cells;
  pc::Dac dac;
  const std::string first = r.Frame({cells, dac, 0});
  EXPECT_NE(first.find("F7 F8 F9 lock keys"), std::string::npos);
  EXPECT_NE(first.find("Ctrl-\\ break"), std::string::npos);
  const std::string caps = r.Frame({cells, dac, pc::kbflag::kCapsLock});
  EXPECT_EQ(caps, "\x1b[?2026h\x1b[26;14H\x1b[38;2;85;255;85m\xE2\x97\x8F\x1b[?2026l");
}

TEST(Renderer, SizeNoticeNamesBothSizesAndForcesFullRepaint) {
  Renderer r(OutputMode::kTrueColor);
  pc::TextCells cells;
  pc::Dac dac;
  r.Frame({cells, dac});
  const std::string notice = r.SizeNotice(70, 20);
  EXPECT_NE(notice.find("70x20"), std::string::npos);
  EXPECT_NE(notice.find("80x25"), std::string::npos);
  EXPECT_TRUE(r.Frame({cells, dac}).find("\x1b[2J") != std::string::npos);
}

// What a window of that size shows of the notice, row by row, and whether
// all of it fits: no line wider than the window, no more lines than its rows.
struct NoticeSeen {
  std::string text;  // the rows, each without its trailing blanks, a space after each
  bool fits;
};

NoticeSeen SeeNotice(const std::string& notice, int columns, int rows) {
  ModelTerminal term(ModelTerminal::Dialect::kModern, columns, rows);
  term.Feed(notice);
  EXPECT_EQ(term.Unexpected(), "");
  NoticeSeen seen{"", term.wraps() == 0 && term.scrolls() == 0};
  for (int y = 1; y <= rows; ++y) {
    const std::string row = term.Text(y);
    seen.text += row.substr(0, row.find_last_not_of(' ') + 1) + " ";
  }
  return seen;
}

// Any window of at least 20x5 shows the whole notice, wrapped at words: the
// size it has, the size needed, and that the program waits.
TEST(Renderer, SizeNoticeWrapsToAnyWindowOf20x5) {
  for (const auto& [columns, rows] :
       {std::pair{79, 24}, {80, 24}, {60, 20}, {40, 10}, {30, 8}, {20, 5}, {20, 24}, {200, 5}}) {
    Renderer r(OutputMode::kPaletteOsc);
    const NoticeSeen seen = SeeNotice(r.SizeNotice(columns, rows), columns, rows);
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    EXPECT_TRUE(seen.fits) << size << ": " << seen.text;
    EXPECT_NE(seen.text.find(size), std::string::npos) << seen.text;
    EXPECT_NE(seen.text.find("80x25"), std::string::npos) << seen.text;
    EXPECT_NE(seen.text.find("wait"), std::string::npos) << seen.text;
  }
  // Smaller still: what fits, cut at the window's edges.
  Renderer r(OutputMode::kTrueColor);
  EXPECT_TRUE(SeeNotice(r.SizeNotice(8, 2), 8, 2).fits);
}

// The notice says how to get the window: by the window's edge or the
// terminal's start-up size, and inside tmux, that its status line takes a
// row (an 80x24 window leaves a pane of 80x23).
TEST(Renderer, SizeNoticeSaysHowToGetTheWindow) {
  const struct {
    int columns, rows;
    bool tmux;
    std::string_view says, never;
  } cases[] = {
      {80, 24, false, "xterm -geometry 80x26", "tmux"},
      {80, 23, true, "make the outer window 80x27", "xterm -geometry"},
      {80, 23, true, "tmux set status off", "xterm -geometry"},
      {30, 8, false, "wait", "xterm -geometry"},  // no room for the advice
  };
  for (const auto& c : cases) {
    Renderer r(OutputMode::kTrueColor);
    const NoticeSeen seen = SeeNotice(r.SizeNotice(c.columns, c.rows, c.tmux), c.columns, c.rows);
    EXPECT_TRUE(seen.fits) << seen.text;
    EXPECT_NE(seen.text.find(c.says), std::string::npos) << seen.text;
    EXPECT_EQ(seen.text.find(c.never), std::string::npos) << seen.text;
  }
}

TEST(Renderer, Nearest256KeepsGreysOnTheRampAndColoursInTheCube) {
  EXPECT_EQ(host::Nearest256({0, 0, 0}), 16);
  EXPECT_EQ(host::Nearest256({255, 255, 255}), 231);
  EXPECT_EQ(host::Nearest256({128, 128, 128}), 244);
  EXPECT_EQ(host::Nearest256({170, 0, 0}), 124);
}

// A fade takes every DAC value down to black in 64 steps. In the 256-colour
// set each coloured VGA entry keeps its colour all the way (it never shows as
// a grey), and the greys stay grey.
TEST(Renderer, Nearest256KeepsEveryFadeStepColouredToBlack) {
  const pc::Dac dac;
  const std::array<uint8_t, 6> cube_greys = {16, 59, 102, 145, 188, 231};
  for (int color = 0; color < 16; ++color) {
    const pc::Rgb full = dac.ColorRgb24(color);
    const bool grey = full.r == full.g && full.g == full.b;
    for (int level = 63; level >= 0; --level) {
      auto scale = [level](uint8_t v) { return static_cast<uint8_t>(v * level / 63); };
      const pc::Rgb step{scale(full.r), scale(full.g), scale(full.b)};
      const uint8_t index = host::Nearest256(step);
      const bool on_ramp = index >= 232;
      const bool cube_grey =
          std::find(cube_greys.begin(), cube_greys.end(), index) != cube_greys.end();
      if (!grey) {
        EXPECT_TRUE(index == 16 || (!on_ramp && !cube_grey))
            << "colour " << color << " at level " << level << " became grey " << int{index};
      } else {
        EXPECT_TRUE(on_ramp || cube_grey) << "grey " << color << " at level " << level;
      }
      // Which channels light up stays the same until black (cyan stays blue-green).
      if (!grey && index != 16 && index < 232) {
        const int i = index - 16;
        const bool lit[3] = {i / 36 > 0, i / 6 % 6 > 0, i % 6 > 0};
        const bool want[3] = {full.r > full.b / 2 && full.r > full.g / 2,
                              full.g > full.r / 2 && full.g > full.b / 2,
                              full.b > full.r / 2 && full.b > full.g / 2};
        for (int ch = 0; ch < 3; ++ch) {
          EXPECT_TRUE(lit[ch] || !want[ch]) << "colour " << color << " level " << level;
        }
      }
    }
  }
}

TEST(ColorMode, ChosenFromTheEnvironment) {
  struct Case {
    term::ColorEnv env;
    OutputMode want;
  } cases[] = {
      {{"xterm-256color", "truecolor", "", ""}, OutputMode::kTrueColor},
      {{"xterm-256color", "24bit", "", ""}, OutputMode::kTrueColor},
      {{"xterm-direct", "", "", ""}, OutputMode::kTrueColor},
      {{"xterm-256color", "", "", ""}, OutputMode::k256},
      {{"screen", "", "", ""}, OutputMode::k256},
      {{"linux", "", "", ""}, OutputMode::kPaletteLinux},
      {{"linux", "truecolor", "", ""}, OutputMode::kPaletteLinux},
      {{"linux", "", "0", ""}, OutputMode::k256},
      {{"xterm-256color", "truecolor", "1", ""}, OutputMode::kPaletteOsc},
      {{"tmux-256color", "truecolor", "0", ""}, OutputMode::kTrueColor},
      {{"xterm-256color", "truecolor", "", "256"}, OutputMode::k256},
      {{"xterm", "", "", "24bit"}, OutputMode::kTrueColor},
      {{"linux", "", "", "24bit"}, OutputMode::kTrueColor},
      {{"linux", "", "1", "256"}, OutputMode::k256},
      {{"xterm", "", "0", "16"}, OutputMode::kPaletteOsc},
      {{"linux", "", "0", "16"}, OutputMode::kPaletteLinux},
      {{"xterm", "", "", "bogus"}, OutputMode::k256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::ChooseColorMode(c.env), c.want)
        << "TERM=" << c.env.term << " COLORTERM=" << c.env.colorterm
        << " QM_PALETTE=" << c.env.qm_palette << " QM_COLOR=" << c.env.qm_color;
  }
}

}  // namespace
