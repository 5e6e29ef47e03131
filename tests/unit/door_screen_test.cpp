// The door's screen: the PC's cells and palette as the caller's terminal is
// sent them in each output mode, read back by a model terminal; and the
// mode the caller's terminal type chooses.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "door/backend.h"
#include "door/screen.h"
#include "host/ansi_bbs_encoder.h"
#include "host/output_mode.h"
#include "pc/cp437.h"
#include "pc/dac.h"
#include "pc/text_cells.h"
#include "support/ansi_screen.h"

namespace {

using door::DoorScreen;
using door::DoorScreenMode;
using host::OutputMode;

// A screen that uses every text colour, bright foregrounds, the block glyphs
// and the bottom-right cell.
pc::TextCells Sample() {
  pc::TextCells cells;
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const int n = x + y * 7;
      cells.Char(x, y) = static_cast<uint8_t>("AbZ\xdb\xb1\xc4\xfa 9"[n % 9]);
      cells.Attr(x, y) = static_cast<uint8_t>(((n / 3) % 16) | (((n / 5) % 8) << 4));
    }
  }
  cells.Char(80, 25) = 'E';
  cells.Attr(80, 25) = 0x1E;
  return cells;
}

// unseen: glyphs whose cells are not checked (nothing to say what the terminal
// shows there); drawn_as: the glyph the terminal is meant to show for one.
void ExpectShows(const qmtest::AnsiScreen& term, const pc::TextCells& cells, const char* what,
                 bool (*unseen)(uint8_t) = nullptr, uint8_t (*drawn_as)(uint8_t) = nullptr) {
  EXPECT_EQ(term.scrolls(), 0) << what;
  int wrong = 0;
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const uint8_t ch = cells.Char(x, y), attr = cells.Attr(x, y);
      if (unseen != nullptr && unseen(ch)) continue;
      const auto& c = term.At(x, y);
      const bool blank = ch == ' ';
      // The foreground of a blank and the background of a full block never show.
      const uint8_t glyph = drawn_as != nullptr ? drawn_as(ch) : ch;
      const bool ok = c.glyph == pc::kCp437ToUnicode[glyph] &&
                      (glyph == 0xdb || c.bg == qmtest::AnsiScreen::AnsiColorOf((attr >> 4) & 7)) &&
                      (blank || c.fg == qmtest::AnsiScreen::AnsiColorOf(attr & 15));
      if (!ok && ++wrong <= 3) {
        ADD_FAILURE() << what << ": cell " << x << "," << y << " holds " << int{ch} << " shows U+"
                      << std::hex << static_cast<uint32_t>(c.glyph);
      }
    }
  }
}

TEST(DoorScreen, DrawsEveryCellInBothCharsetsWithoutScrolling) {
  const pc::TextCells cells = Sample();
  const pc::Dac dac;
  for (bool utf8 : {false, true}) {
    DoorScreen screen({utf8 ? OutputMode::kPaletteOsc : OutputMode::kAnsiBbs, {}});
    qmtest::AnsiScreen term(utf8);
    term.Feed(screen.Start());
    const std::string out = screen.Render(cells, dac);
    term.Feed(out);
    ExpectShows(term, cells, utf8 ? "UTF-8" : "CP437");
    if (!utf8) {
      EXPECT_NE(out.find('\xdb'), std::string::npos) << "CP437 bytes as they are";
      EXPECT_EQ(out.find("\xe2\x96"), std::string::npos) << "no UTF-8 in ANSI-BBS";
      EXPECT_NE(out.find("\x1b[1;"), std::string::npos) << "bold for bright foregrounds";
    }
    EXPECT_EQ(out.find("\x1b[26"), std::string::npos) << "no row 26";
    EXPECT_EQ(screen.Render(cells, dac), "") << "nothing changed, nothing sent";
  }
}

// A picture with iCE colours (the blink off) reaches the caller as it was
// drawn: bright backgrounds by blink on an ANSI-BBS terminal in iCE colour
// mode, or in UTF-8; told it has no iCE colours, the door sends the nearest
// dark background instead. With the blink on, the top bit is no colour.
TEST(DoorScreen, BrightBackgroundsOfAPictureWithIceColours) {
  pc::TextCells cells;
  for (int i = 0; i < 2000; ++i) {
    cells.Char(1 + i % 80, 1 + i / 80) = 'x';
    cells.Attr(1 + i % 80, 1 + i / 80) = static_cast<uint8_t>(i % 256);
  }
  const pc::Dac dac;
  struct Case {
    const char* name;
    OutputMode output;
    bool ice;
  } cases[] = {{"ANSI-BBS", OutputMode::kAnsiBbs, true},
               {"ANSI-BBS without iCE colours", OutputMode::kAnsiBbs, false},
               {"UTF-8", OutputMode::kPaletteOsc, true}};
  for (const Case& c : cases) {
    for (const bool blink : {false, true}) {
      cells.SetBlink(blink);
      DoorScreen screen({c.output, {.ice = c.ice}});
      qmtest::AnsiScreen term(c.output != OutputMode::kAnsiBbs);
      term.Feed(screen.Start());
      term.Feed(screen.Render(cells, dac));
      for (int i = 0; i < 2000; ++i) {
        const int x = 1 + i % 80, y = 1 + i / 80, bg = cells.Background(cells.Attr(x, y));
        const int want = c.ice ? qmtest::AnsiScreen::AnsiColorOf(bg)
                               : host::AnsiSlot(host::NearestStandardColor(
                                     dac.ColorRgb24(bg), false));
        ASSERT_EQ(term.At(x, y).bg, want) << c.name << (blink ? ", blinking" : "") << ", attribute "
                                          << int{cells.Attr(x, y)};
        ASSERT_EQ(term.At(x, y).fg, qmtest::AnsiScreen::AnsiColorOf(cells.Attr(x, y) & 15));
      }
    }
  }
}

TEST(DoorScreen, SendsOnlyWhatChanged) {
  pc::TextCells cells = Sample();
  const pc::Dac dac;
  DoorScreen screen({});
  qmtest::AnsiScreen term;
  term.Feed(screen.Start());
  term.Feed(screen.Render(cells, dac));
  cells.Char(40, 12) = 'Q';
  cells.Char(41, 12) = 'R';
  cells.Attr(10, 3) = static_cast<uint8_t>(cells.Attr(10, 3) ^ 0x08);
  cells.Char(80, 25) = 'F';
  const std::string out = screen.Render(cells, dac);
  EXPECT_LT(out.size(), 80u);
  term.Feed(out);
  ExpectShows(term, cells, "after small changes");
}

TEST(DoorScreen, NoControlBytesReachTheTerminalAsGlyphs) {
  pc::TextCells cells;
  const uint8_t controls[] = {7, 8, 9, 10, 12, 13, 27};
  for (int i = 0; i < 7; ++i) cells.Char(1 + i, 1) = controls[i];
  DoorScreen screen({});
  const std::string out = screen.Render(cells, pc::Dac());
  for (uint8_t c : controls) {
    if (c == 27) continue;
    EXPECT_EQ(out.find(static_cast<char>(c)), std::string::npos) << int{c};
  }
  std::size_t escapes = 0;
  for (char c : out) escapes += c == '\x1b';
  std::size_t csi = 0;
  for (std::size_t p = out.find("\x1b["); p != std::string::npos; p = out.find("\x1b[", p + 1))
    ++csi;
  EXPECT_EQ(escapes, csi) << "every Esc starts a sequence";
}

bool InControlRange(uint8_t ch) {
  return (ch > 0 && ch < 0x20) || ch == 0x7F;
}

// Random frames over a screen with the glyphs of the control range among the
// rest (the menu's arrows among them). Behind a BBS that hands those bytes on
// as controls, the caller's terminal draws nothing for them and stays put:
// every other cell must still be right, frame after frame. With --safe-glyphs
// no control byte is sent at all and every cell shows its stand-in.
TEST(DoorScreen, NoDriftBehindATranscodingBbs) {
  for (const bool safe : {false, true}) {
    std::mt19937 rng(16);
    pc::TextCells cells;
    const pc::Dac dac;
    DoorScreenMode mode;
    mode.ansi.safe_glyphs = safe;
    DoorScreen screen(mode);
    qmtest::AnsiScreen term;
    term.DropControls();
    term.Feed(screen.Start());
    const std::string menu_row = "\x18\x19 choose \xfa Enter apply \xfa Esc leave";
    for (std::size_t i = 0; i < menu_row.size(); ++i) {
      cells.Char(static_cast<int>(21 + i), 11) = static_cast<uint8_t>(menu_row[i]);
      cells.Attr(static_cast<int>(21 + i), 11) = 0x1F;
    }
    std::string sent;
    for (int frame = 0; frame < 40; ++frame) {
      for (int n = 0; n < 120; ++n) {
        const int x = 1 + static_cast<int>(rng() % 80), y = 1 + static_cast<int>(rng() % 25);
        const uint32_t r = rng();
        // (Not 0 or 255: blanks, drawn as spaces.)
        cells.Char(x, y) = static_cast<uint8_t>(r % 4 == 0 ? 1 + r / 4 % 31 : 1 + r / 4 % 254);
        if (r % 7 == 0) cells.Char(x, y) = 0x7F;
        cells.Attr(x, y) = static_cast<uint8_t>(r >> 16);
      }
      const std::string out = screen.Render(cells, dac);
      sent += out;
      term.Feed(out);
      const std::string what = (safe ? "safe glyphs, frame " : "frame ") + std::to_string(frame);
      if (safe) {
        ExpectShows(term, cells, what.c_str(), nullptr, host::PrintableStandIn);
      } else {
        ExpectShows(term, cells, what.c_str(), InControlRange);
      }
      if (HasFailure()) return;
    }
    if (safe) {
      for (char c : sent) {
        EXPECT_FALSE(InControlRange(static_cast<uint8_t>(c)) && c != '\x1b') << int{c};
      }
    }
  }
}

TEST(DoorScreen, EveryStandInIsPrintable) {
  for (int ch = 1; ch < 256; ++ch) {
    const uint8_t s = host::PrintableStandIn(static_cast<uint8_t>(ch));
    EXPECT_FALSE(InControlRange(s)) << ch;
    if (!InControlRange(static_cast<uint8_t>(ch))) {
      EXPECT_EQ(s, ch) << "only the control range is stood in for";
    }
  }
  EXPECT_EQ(host::PrintableStandIn(0x18), '^');
  EXPECT_EQ(host::PrintableStandIn(0x19), 'v');
  EXPECT_EQ(host::PrintableStandIn(0x1A), '>');
  EXPECT_EQ(host::PrintableStandIn(0x1B), '<');
  EXPECT_EQ(host::PrintableStandIn(0x07), 0xF9);
  EXPECT_EQ(host::PrintableStandIn(0x09), 'o');
}

// Fades a full screen out the way the program does (64 DAC steps) and counts
// the bytes each mode sends for it.
std::size_t FadeBytes(DoorScreenMode mode, pc::Dac& dac, const pc::TextCells& cells,
                      qmtest::AnsiScreen* term) {
  DoorScreen screen(mode);
  std::string first = screen.Start();
  first += screen.Render(cells, dac);
  if (term != nullptr) term->Feed(first);
  std::size_t total = 0;
  const auto saved = dac.Entries();
  for (int level = 63; level >= 0; --level) {
    std::array<uint8_t, 768> e{};
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<uint8_t>(saved[i] * level / 63);
    dac.SetEntries(e);
    const std::string out = screen.Render(cells, dac);
    if (term != nullptr) term->Feed(out);
    total += out.size();
  }
  dac.SetEntries(saved);
  return total;
}

TEST(DoorScreen, FadesStayWithinWhatAnOldLineCarries) {
  const pc::TextCells cells = Sample();
  pc::Dac dac;
  // Through the palette: a few sequences a step.
  qmtest::AnsiScreen term;
  term.ResetPalette();
  const std::size_t palette = FadeBytes({OutputMode::kAnsiBbsPalette, {}}, dac, cells, &term);
  EXPECT_LT(palette, 64u * 16 * 28);
  EXPECT_EQ(term.palette[0], 0);
  EXPECT_EQ(term.palette[15], 0) << "faded to black";
  // Nearest colours: only the cells whose nearest colour changed, and never
  // more than a few full redraws of this busy screen.
  pc::Dac dac2;
  qmtest::AnsiScreen nearest;
  const std::size_t drawn = FadeBytes({}, dac2, cells, &nearest);
  const std::size_t full = DoorScreen({}).Render(cells, dac2).size();
  EXPECT_LT(drawn, 8 * full) << "a redraw for every one of the 64 steps";
  for (int x = 1; x <= 80; ++x) {
    const uint8_t ch = cells.Char(x, 5);
    if (ch != ' ') {
      EXPECT_EQ(nearest.At(x, 5).fg, 0) << x;
    }
    if (ch != 0xdb) {
      EXPECT_EQ(nearest.At(x, 5).bg, 0) << x;
    }
  }
}

TEST(DoorScreenMode, TheTerminalTypeChoosesTheScreen) {
  const DoorScreenMode bbs{}, with_palette{OutputMode::kAnsiBbsPalette, {}};
  struct Case {
    const char* type;
    DoorScreenMode base;
    OutputMode output;
  } cases[] = {
      {"ANSI", bbs, OutputMode::kAnsiBbs},
      {"", bbs, OutputMode::kAnsiBbs},
      {"VT100", bbs, OutputMode::kAnsiBbs},
      {"SyncTERM", bbs, OutputMode::kAnsiBbsPalette},
      {"XTERM-256COLOR", bbs, OutputMode::kTrueColor},
      {"tmux-256color", bbs, OutputMode::kTrueColor},
      {"screen", bbs, OutputMode::kTrueColor},
      {"foo-direct", bbs, OutputMode::kTrueColor},
      {"xterm", with_palette, OutputMode::kPaletteOsc},
      {"ANSI", with_palette, OutputMode::kAnsiBbsPalette},
  };
  for (const Case& c : cases) {
    const DoorScreenMode m = door::ModeForTerminalType(c.type, c.base);
    EXPECT_EQ(m.output, c.output) << c.type;
  }
}

}  // namespace
