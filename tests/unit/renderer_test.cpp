#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "terminal/color_mode.h"

namespace {

using host::OutputMode;
using host::Renderer;
using host::View;

// Just enough of a terminal to replay what the renderer sends: cursor
// movement, text with pending wrap, SGR colours and the two palette dialects.
class MiniTerminal {
 public:
  struct Color {
    enum Kind { kDefault, kRgb, kIndex } kind = kDefault;
    uint32_t value = 0;
    bool operator==(const Color&) const = default;
  };
  struct Cell {
    char32_t cp = U' ';
    Color fg, bg;
  };

  MiniTerminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {
    for (uint32_t i = 0; i < 256; ++i) palette_[i] = 0xDEAD00 + i;  // never what a DAC gives
  }

  void Feed(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      const auto b = static_cast<uint8_t>(s[i]);
      if (b == 0x1b) {
        i = Escape(s, i);
      } else if (b == '\r') {
        x_ = 0;
        wrap_ = false;
        ++i;
      } else if (b == '\n') {
        ++y_;
        ++i;
      } else {
        char32_t cp = b;
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        if (extra > 0) cp = b & (0x3F >> extra);
        ++i;
        for (; extra > 0; --extra, ++i) cp = (cp << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
        Put(cp);
      }
    }
  }

  const Cell& At(int x, int y) const { return cells_[(y - 1) * columns_ + (x - 1)]; }
  uint32_t Rgb(Color c, bool fg) const {
    if (c.kind == Color::kRgb) return c.value;
    if (c.kind == Color::kIndex) return palette_[c.value];
    return fg ? 0xD0D0D0u : 0x101010u;
  }
  uint32_t Palette(int i) const { return palette_[i]; }
  int errors = 0;

 private:
  void Put(char32_t cp) {
    if (wrap_) {
      x_ = 0;
      ++y_;
      wrap_ = false;
    }
    if (y_ >= rows_ || x_ >= columns_) {
      ++errors;
      return;
    }
    Color fg = fg_;
    if (bold_ && fg.kind == Color::kIndex && fg.value < 8) fg.value += 8;
    cells_[y_ * columns_ + x_] = {cp, fg, bg_};
    if (x_ + 1 == columns_) {
      wrap_ = true;
    } else {
      ++x_;
    }
  }

  std::size_t Escape(std::string_view s, std::size_t i) {
    const char kind = s[i + 1];
    if (kind == '[') {
      std::size_t j = i + 2;
      while (static_cast<uint8_t>(s[j]) < 0x40) ++j;
      Csi(std::string(s.substr(i + 2, j - i - 2)), s[j]);
      return j + 1;
    }
    if (kind == ']' && s[i + 2] == 'P') {  // the Linux console: ESC ] P n rrggbb
      const int n = std::stoi(std::string(1, s[i + 3]), nullptr, 16);
      palette_[n] = static_cast<uint32_t>(std::stoul(std::string(s.substr(i + 4, 6)), nullptr, 16));
      return i + 10;
    }
    if (kind == ']' && s[i + 2] == 'R') {
      for (uint32_t k = 0; k < 16; ++k) palette_[k] = 0xDEAD00 + k;
      return i + 3;
    }
    if (kind == ']') {  // OSC 4;n;rgb:rr/gg/bb;... ST
      const std::size_t end = s.find("\x1b\\", i);
      const std::string body(s.substr(i + 2, end - i - 2));
      if (body.starts_with("4;")) {
        std::size_t p = 2;
        while (p < body.size()) {
          const std::size_t semi = body.find(';', p);
          const int n = std::stoi(body.substr(p, semi - p));
          const std::string rgb_text = body.substr(semi + 5, 8);  // after "rgb:"
          palette_[n] = static_cast<uint32_t>(std::stoul(rgb_text.substr(0, 2), nullptr, 16) << 16 |
                                              std::stoul(rgb_text.substr(3, 2), nullptr, 16) << 8 |
                                              std::stoul(rgb_text.substr(6, 2), nullptr, 16));
          p = semi + 13 + 1;
        }
      }
      return end + 2;
    }
    ++errors;
    return i + 2;
  }

  std::vector<int> Numbers(const std::string& params) {
    std::vector<int> v;
    std::size_t p = 0;
    while (p <= params.size()) {
      const std::size_t semi = params.find(';', p);
      const std::string part =
          params.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
      v.push_back(part.empty() ? 0 : std::stoi(part));
      if (semi == std::string::npos) break;
      p = semi + 1;
    }
    return v;
  }

  void Csi(const std::string& params, char final) {
    if (!params.empty() && params[0] == '?') return;  // modes: sync, cursor, paste
    const std::vector<int> n = Numbers(params);
    wrap_ = false;
    switch (final) {
      case 'H':
        y_ = std::max(n[0], 1) - 1;
        x_ = n.size() > 1 ? std::max(n[1], 1) - 1 : 0;
        break;
      case 'C':
        x_ = std::min(x_ + std::max(n[0], 1), columns_ - 1);
        break;
      case 'J':
        for (Cell& c : cells_) c = Cell{U' ', {}, bg_};
        break;
      case 'K':
        for (int x = x_; x < columns_; ++x) cells_[y_ * columns_ + x] = Cell{U' ', {}, bg_};
        break;
      case 'm':
        Sgr(n);
        break;
      default:
        ++errors;
    }
  }

  void Sgr(const std::vector<int>& n) {
    for (std::size_t i = 0; i < n.size(); ++i) {
      const int v = n[i];
      if (v == 0) {
        fg_ = bg_ = {};
        bold_ = false;
      } else if (v == 1) {
        bold_ = true;
      } else if (v == 22) {
        bold_ = false;
      } else if (v >= 30 && v <= 37) {
        fg_ = {Color::kIndex, static_cast<uint32_t>(v - 30)};
      } else if (v >= 90 && v <= 97) {
        fg_ = {Color::kIndex, static_cast<uint32_t>(v - 90 + 8)};
      } else if (v >= 40 && v <= 47) {
        bg_ = {Color::kIndex, static_cast<uint32_t>(v - 40)};
      } else if (v == 39) {
        fg_ = {};
      } else if (v == 49) {
        bg_ = {};
      } else if ((v == 38 || v == 48) && n[i + 1] == 2) {
        const Color c{Color::kRgb,
                      static_cast<uint32_t>(n[i + 2] << 16 | n[i + 3] << 8 | n[i + 4])};
        (v == 38 ? fg_ : bg_) = c;
        i += 4;
      } else if ((v == 38 || v == 48) && n[i + 1] == 5) {
        (v == 38 ? fg_ : bg_) = {Color::kIndex, static_cast<uint32_t>(n[i + 2])};
        i += 2;
      } else {
        ++errors;
      }
    }
  }

  int columns_, rows_;
  std::vector<Cell> cells_;
  uint32_t palette_[256];
  int x_ = 0, y_ = 0;
  bool wrap_ = false, bold_ = false;
  Color fg_, bg_;
};

std::size_t Count(const std::string& s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

uint32_t Packed(pc::Rgb c) {
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

// What the eye sees in a cell: one solid colour, or a glyph in two colours.
std::string Appearance(char32_t cp, uint32_t fg, uint32_t bg) {
  if (cp == U' ' || cp == 0xA0) return "solid " + std::to_string(bg);
  if (cp == U'\u2588') return "solid " + std::to_string(fg);
  return std::to_string(cp) + " " + std::to_string(fg) + " on " + std::to_string(bg);
}

// The colour the terminal should show for a text colour in this mode.
uint32_t Expected(OutputMode mode, const pc::Dac& dac, int color, const MiniTerminal& term) {
  const pc::Rgb rgb = dac.ColorRgb24(color);
  if (mode == OutputMode::k256) return term.Palette(host::Nearest256(rgb));
  return Packed(rgb);
}

void ExpectShows(const MiniTerminal& term, OutputMode mode, const pc::TextCells& cells,
                 const pc::Dac& dac, const std::string& where) {
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const uint8_t ch = cells.Char(x, y), attr = cells.Attr(x, y);
      const char32_t cp = ch == 0 || ch == 0xFF ? U' ' : pc::kCp437ToUnicode[ch];
      const std::string want = Appearance(cp, Expected(mode, dac, attr & 15, term),
                                          Expected(mode, dac, (attr >> 4) & 7, term));
      const MiniTerminal::Cell& c = term.At(x, y);
      const std::string got = Appearance(c.cp, term.Rgb(c.fg, true), term.Rgb(c.bg, false));
      ASSERT_EQ(got, want) << where << " at " << x << "," << y;
    }
  }
  ASSERT_EQ(term.errors, 0) << where;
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
    MiniTerminal term(80, 26);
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

// The notice's text, line by line, without its escape sequences.
std::vector<std::string> NoticeLines(const std::string& notice) {
  std::string text = std::regex_replace(notice, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
  text = std::regex_replace(text, std::regex("\x1b\\][^\x1b]*\x1b\\\\|\x1b\\]R"), "");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Any window of at least 20x5 shows the whole notice, wrapped at words: the
// size it has, the size needed, and that the program waits.
TEST(Renderer, SizeNoticeWrapsToAnyWindowOf20x5) {
  for (const auto& [columns, rows] :
       {std::pair{79, 24}, {80, 24}, {60, 20}, {40, 10}, {30, 8}, {20, 5}, {20, 24}, {200, 5}}) {
    Renderer r(OutputMode::kPaletteOsc);
    const std::vector<std::string> lines = NoticeLines(r.SizeNotice(columns, rows));
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    ASSERT_LE(lines.size(), static_cast<std::size_t>(rows)) << size;
    std::string all;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << size << ": " << line;
      all += line + " ";
    }
    EXPECT_NE(all.find(size), std::string::npos) << all;
    EXPECT_NE(all.find("80x25"), std::string::npos) << all;
    EXPECT_NE(all.find("wait"), std::string::npos) << all;
  }
  // Smaller still: what fits, cut at the window's edges.
  Renderer r(OutputMode::kTrueColor);
  const std::vector<std::string> tiny = NoticeLines(r.SizeNotice(8, 2));
  EXPECT_LE(tiny.size(), 2U);
  for (const std::string& line : tiny) EXPECT_LE(line.size(), 8U) << line;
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
    host::ColorEnv env;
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
    EXPECT_EQ(host::ChooseColorMode(c.env), c.want)
        << "TERM=" << c.env.term << " COLORTERM=" << c.env.colorterm
        << " QM_PALETTE=" << c.env.qm_palette << " QM_COLOR=" << c.env.qm_color;
  }
}

}  // namespace
