/*
 * Turns cells, DAC colours and lamp bits into escape sequences by comparing what is wanted with a
 * record of what the terminal was last sent. Frame works out the colour keys, then adds palette
 * changes, changed cells, lamps and the cursor, in that order, to one buffer. Each step updates
 * the record as it writes, so the returned bytes must reach the terminal whole and in order.
 * MoveTo and SetPen keep a model of the terminal's cursor and pen and leave out what it already
 * has. Invalidate drops the record, and the next frame clears and repaints.
 */
#include "host/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace host {
namespace {

// Colour keys: an RGB value (24-bit mode), a colour index (256 and palette
// modes: 0..15 are text colours there), or one of these.
constexpr uint32_t kAnyColor = 0xFFFFFFFF;
// Fills the record after Invalidate; it equals no key a frame produces, so the first comparison
// fails and the item is sent.
constexpr uint32_t kUnknownColor = 0xFFFFFFFE;
constexpr uint32_t kDefaultColor = 0xFFFFFFFD;
constexpr char32_t kNotShown = 0xFFFFFFFF;

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";
constexpr char32_t kFullBlockGlyph = 0x2588;

// The terminal's colour numbers run red-first, the PC's blue-first.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
// Swaps the red and blue bits and keeps the bright bit: colour 9 gives 4 + 8 = 12. The swap is its
// own inverse.
int AnsiSlot(int pc_color) {
  return kPcToAnsi[pc_color & 7] + (pc_color & 8);
}

uint32_t Packed(pc::Rgb c) {
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

// Digits arrive lowest first, so they are stored backwards and read out reversed. The do loop
// makes 0 print as "0".
void AppendNumber(std::string& out, unsigned n) {
  char digits[10];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out += digits[--len];
}

// Only the low eight bits are used, so callers can pass rgb >> 8 unmasked.
void AppendHex2(std::string& out, unsigned v) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
}

struct Lamp {
  uint8_t bit;
  int column;
};
// " NUM ●  CAPS ●  SCROLL ●    F7 F8 F9 lock keys · Ctrl-\ break"
constexpr std::string_view kLampLabels[] = {" NUM ", "  CAPS ", "  SCROLL "};
// Columns follow from the label widths: 5 characters put the first lamp at 6, 7 more put the
// second at 14, 9 more the third at 24. Changing a label means changing these, because a
// single-lamp update jumps straight to its column.
constexpr std::array<Lamp, 3> kLamps = {
    {{pc::kbflag::kNumLock, 6}, {pc::kbflag::kCapsLock, 14}, {pc::kbflag::kScrollLock, 24}}};
constexpr std::string_view kLampHint = "    F7 F8 F9 lock keys \xC2\xB7 Ctrl-\\ break";
constexpr std::string_view kLampLit = "\xE2\x97\x8F";    // ● U+25CF
constexpr std::string_view kLampUnlit = "\xE2\x97\x8B";  // ○ U+25CB

// The words of a text in lines of at most `width` characters.
std::vector<std::string> WrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  // At least 1: with a limit of 0 the cutting loop below would never shorten its word.
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    std::string_view word =
        text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    at = space == std::string_view::npos ? text.size() : space + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified contents, so it is cleared before reuse.
      line.clear();
    }
    while (word.size() > limit) {  // a word wider than the window is cut into pieces
      if (!line.empty()) lines.push_back(std::move(line));
      lines.emplace_back(word.substr(0, limit));
      line.clear();
      word.remove_prefix(limit);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// A colour in OKLab, where distances follow what the eye sees.
struct Lab {
  double l, a, b;
};

// Undoes the sRGB curve, mixes the channels into three responses, takes cube roots and mixes again
// into lightness and two colour axes. Greys land close to zero on both axes.
Lab ToLab(int r8, int g8, int b8) {
  auto linear = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double r = linear(r8), g = linear(g8), b = linear(b8);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

struct Entry {
  uint8_t index;
  bool grey;
  Lab lab;
};

// Colours 16..255 of the 256-colour set: the 6x6x6 cube, then the grey ramp.
const std::array<Entry, 240>& Entries256() {
  static const std::array<Entry, 240> entries = [] {
    static constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
    std::array<Entry, 240> e{};
    // i is a three-digit base-6 number, red first: 67 has digits 1, 5, 1, giving RGB 95,255,95 at
    // index 83.
    for (int i = 0; i < 216; ++i) {
      const int r = kLevels[i / 36], g = kLevels[i / 6 % 6], b = kLevels[i % 6];
      e[i] = {static_cast<uint8_t>(16 + i), r == g && g == b, ToLab(r, g, b)};
    }
    for (int i = 0; i < 24; ++i) {
      const int v = 8 + 10 * i;
      e[216 + i] = {static_cast<uint8_t>(232 + i), true, ToLab(v, v, v)};
    }
    return e;
  }();
  return entries;
}

// The cube has few dark colours, and the one nearest in plain distance is often
// of another hue (dark green is nearest to dark red): a change of hue costs
// this many times a change of lightness or of chroma.
constexpr double kHueWeight = 10.0;

// Splits the a/b difference in two: dc is the change in chroma, and the rest of da² + db² is the
// change in hue. Rounding can push that rest below zero, hence the clamp. The result is squared,
// which is enough for comparing.
double Distance(const Lab& x, const Lab& y) {
  const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  const double dc = std::hypot(x.a, x.b) - std::hypot(y.a, y.b);
  const double dh2 = std::max(da * da + db * db - dc * dc, 0.0);
  return dl * dl + dc * dc + kHueWeight * dh2;
}

}  // namespace

uint8_t Nearest256(pc::Rgb c) {
  // A colour never turns grey: it keeps its hue on the way to black, where a
  // fade ends. A grey stays grey.
  // A fade asks for the same few colours again and again.
  struct Remembered {
    // Packed never sets the top byte, so an unused slot cannot match a real colour.
    uint32_t rgb = 0xFFFFFFFF;
    uint8_t index = 0;
  };
  thread_local std::array<Remembered, 256> remembered{};
  const uint32_t rgb = Packed(c);
  // Different colours can share a slot: 0x550000 and 0x005500 both fold to 0x55. The full RGB is
  // therefore compared, and a newcomer overwrites the older entry.
  Remembered& slot = remembered[(rgb ^ (rgb >> 8) ^ (rgb >> 16)) & 0xFF];
  if (slot.rgb == rgb) return slot.index;
  const bool grey = c.r == c.g && c.g == c.b;
  const Lab want = ToLab(c.r, c.g, c.b);
  uint8_t best = 16;
  double best_distance = 1e9;
  for (const Entry& e : Entries256()) {
    if (!grey && e.grey && e.index != 16) continue;
    const double distance = Distance(e.lab, want);
    if (distance < best_distance) {
      best_distance = distance;
      best = e.index;
    }
  }
  slot = {rgb, best};
  return best;
}

Renderer::Renderer(ColorMode mode) : mode_(mode) {
  Invalidate();
}

// The modelled cursor position and pen are left alone here; Frame sets them once it has put kClear
// in the buffer. Cursor visibility is kept too, since kClear does not change it.
void Renderer::Invalidate() {
  full_ = true;
  shown_.fill(Look{kNotShown, kUnknownColor, kUnknownColor});
  palette_shown_.fill(kUnknownColor);
  lamps_drawn_ = false;
}

// In the palette modes a cell's key is just its colour number, so a fade changes palette_wanted_
// and no cell needs redrawing. In the other modes a DAC change alters the keys themselves, and the
// cells using them are sent again.
void Renderer::ComputeColors(const pc::Dac& dac) {
  for (int c = 0; c < 16; ++c) {
    const pc::Rgb rgb = dac.ColorRgb24(c);
    switch (mode_) {
      case ColorMode::kTrueColor:
        color_key_[c] = Packed(rgb);
        break;
      case ColorMode::k256:
        color_key_[c] = Nearest256(rgb);
        break;
      case ColorMode::kPaletteLinux:
      case ColorMode::kPaletteOsc:
        color_key_[c] = static_cast<uint32_t>(c);
        palette_wanted_[AnsiSlot(c)] = Packed(rgb);
        break;
    }
  }
}

// Attribute 0x1E picks colour 14 on colour 1; bit 7 takes no part. Two blanks that differ only in
// foreground give equal looks, so neither is redrawn for it.
Renderer::Look Renderer::LookOf(uint8_t ch, uint8_t attr) const {
  const uint32_t fg = color_key_[attr & 15];
  const uint32_t bg = color_key_[(attr >> 4) & 7];
  // Every cell keeps its own character (what the terminal holds reads as the
  // screen); only the colour a blank or a full block cannot show is left out.
  if (ch == 0x00 || ch == 0x20 || ch == 0xFF) return {U' ', kAnyColor, bg};
  if (ch == 0xDB) return {kFullBlockGlyph, fg, kAnyColor};
  return {pc::kCp437ToUnicode[ch], fg, bg};
}

std::string Renderer::Frame(const View& view) {
  std::string body;
  body.reserve(full_ ? 16384 : 1024);
  ComputeColors(view.dac);
  if (full_) {
    body += kClear;
    // Matches what kClear does: default colours, cursor at the top left.
    pen_fg_ = pen_bg_ = kDefaultColor;
    cx_ = cy_ = 1;
  }
  RenderPalette(body);
  RenderCells(view.cells, body);
  if (lamp_row_) RenderLamps(view.lamps, body);
  // Comes last because the earlier steps move the cursor, and because it reads a non-empty buffer
  // as a sign that the cursor may have to go back.
  RenderCursor(view, body);
  full_ = false;
  painted_ = true;
  if (body.empty()) return body;
  std::string out;
  out.reserve(body.size() + kSyncBegin.size() + kSyncEnd.size());
  out += kSyncBegin;
  out += body;
  out += kSyncEnd;
  return out;
}

// The Linux console gets one sequence for each changed slot. OSC 4 takes many slots in one string,
// so the first change opens it, later ones add ";slot;rgb:..", and the terminator follows only if
// it was opened.
void Renderer::RenderPalette(std::string& out) {
  if (!IsPaletteMode(mode_)) return;
  bool osc_open = false;
  for (int slot = 0; slot < 16; ++slot) {
    const uint32_t rgb = palette_wanted_[slot];
    if (rgb == palette_shown_[slot]) continue;
    palette_shown_[slot] = rgb;
    if (mode_ == ColorMode::kPaletteLinux) {
      out += "\x1b]P";
      out += "0123456789ABCDEF"[slot];
      AppendHex2(out, rgb >> 16);
      AppendHex2(out, rgb >> 8);
      AppendHex2(out, rgb);
      continue;
    }
    out += osc_open ? ";" : "\x1b]4;";
    osc_open = true;
    AppendNumber(out, static_cast<unsigned>(slot));
    out += ";rgb:";
    AppendHex2(out, rgb >> 16);
    out += '/';
    AppendHex2(out, rgb >> 8);
    out += '/';
    AppendHex2(out, rgb);
  }
  if (osc_open) out += "\x1b\\";
}

// Filters twice: whole rows by their raw bytes, then single cells by their look. The row test is
// off on a full repaint, because last_cells_ still holds the picture from before the clear.
void Renderer::RenderCells(const pc::TextCells& cells, std::string& out) {
  // A row whose cells and colours are as last frame's looks as it did then.
  const bool same_colors = !full_ && color_key_ == last_color_key_;
  constexpr std::size_t kRowBytes = 2 * pc::kColumns;
  for (int y = 1; y <= pc::kRows; ++y) {
    const std::size_t row = static_cast<std::size_t>(y - 1) * kRowBytes;
    if (same_colors &&
        std::memcmp(cells.Bytes().data() + row, last_cells_.Bytes().data() + row, kRowBytes) == 0) {
      continue;
    }
    for (int x = 1; x <= pc::kColumns; ++x) {
      const Look want = LookOf(cells.Char(x, y), cells.Attr(x, y));
      Look& shown = shown_[(y - 1) * pc::kColumns + (x - 1)];
      if (want == shown) continue;
      MoveTo(x, y, out);
      Draw(want, out);
      shown = want;
      // After the last column the cursor waits to wrap; its column is not to be trusted.
      cx_ = x < pc::kColumns ? x + 1 : -1;
    }
  }
  last_cells_ = cells;
  last_color_key_ = color_key_;
}

// Draws the whole row the first time; after that only lamps whose bit differs from lamps_shown_
// are rewritten.
void Renderer::RenderLamps(uint8_t lamps, std::string& out) {
  auto lamp_color = [this](bool lit) -> uint32_t {
    switch (mode_) {
      case ColorMode::kTrueColor:
        return lit ? 0x55FF55 : 0x555555;
      case ColorMode::k256:
      case ColorMode::kPaletteOsc:
        // Indices from 16 up, because slots 0 to 15 follow the DAC in the OSC mode and a fade
        // would change the lamps. 83 is RGB 95,255,95 and 240 is grey 88.
        return lit ? 83 : 240;
      case ColorMode::kPaletteLinux:
        return kDefaultColor;  // its 16 colours follow the DAC
    }
    return kDefaultColor;
  };
  auto draw_lamp = [&](const Lamp& lamp) {
    const bool lit = (lamps & lamp.bit) != 0;
    SetPen(lamp_color(lit), kDefaultColor, out);
    out += lit ? kLampLit : kLampUnlit;
  };
  if (!lamps_drawn_) {
    MoveTo(1, kLampRow, out);
    for (std::size_t i = 0; i < kLamps.size(); ++i) {
      SetPen(kDefaultColor, kDefaultColor, out);
      out += kLampLabels[i];
      draw_lamp(kLamps[i]);
    }
    SetPen(kDefaultColor, kDefaultColor, out);
    out += kLampHint;
    out += "\x1b[K";
    // The column after the hint is not tracked, so the next move cannot be a relative one.
    cx_ = -1;
  } else {
    for (const Lamp& lamp : kLamps) {
      if (((lamps ^ lamps_shown_) & lamp.bit) == 0) continue;
      MoveTo(lamp.column, kLampRow, out);
      draw_lamp(lamp);
      cx_ = lamp.column + 1;
    }
  }
  lamps_drawn_ = true;
  lamps_shown_ = lamps;
}

void Renderer::RenderCursor(const View& view, std::string& out) {
  if (view.cursor_visible) {
    const bool moved =
        !out.empty() || view.cursor_x != cursor_shown_x_ || view.cursor_y != cursor_shown_y_;
    // The move goes out before the cursor is made visible, so it does not flash at its old place.
    if (moved || !cursor_shown_) MoveTo(view.cursor_x, view.cursor_y, out);
    if (!cursor_shown_) out += "\x1b[?25h";
    cursor_shown_x_ = view.cursor_x;
    cursor_shown_y_ = view.cursor_y;
  } else if (cursor_shown_) {
    out += "\x1b[?25l";
  }
  cursor_shown_ = view.cursor_visible;
}

bool Renderer::Cheap(const Look& look) const {
  return (look.fg == kAnyColor || look.fg == pen_fg_) &&
         (look.bg == kAnyColor || look.bg == pen_bg_);
}

// Tries the cheap ways first: nothing at all, re-sent cells or a forward step on the same row, a
// line end, then an absolute position. A cx_ of -1 means the column is unknown and rules out the
// same-row ways.
void Renderer::MoveTo(int x, int y, std::string& out) {
  if (cy_ == y && cx_ == x) return;
  if (cy_ == y && cx_ > 0 && x > cx_) {
    const int gap = x - cx_;
    const std::size_t forward_cost = gap == 1 ? 3 : 4;
    // shown_ has no entries for the lamp row, so cells are re-sent only within the screen. A gap
    // of 1 over a three-byte glyph costs 3 against 3 and is re-sent; two such glyphs cost 6
    // against 4, so the cursor steps forward.
    if (gap <= 3 && y <= pc::kRows) {
      // Re-sending the unchanged cells between is cheaper when they need no colour change.
      std::size_t cost = 0;
      bool cheap = true;
      for (int i = cx_; i < x && cheap; ++i) {
        const Look& look = shown_[(y - 1) * pc::kColumns + (i - 1)];
        cheap = Cheap(look);
        cost += look.glyph < 0x80 ? 1 : look.glyph < 0x800 ? 2 : 3;
      }
      if (cheap && cost <= forward_cost) {
        for (int i = cx_; i < x; ++i) Draw(shown_[(y - 1) * pc::kColumns + (i - 1)], out);
        cx_ = x;
        return;
      }
    }
    out += "\x1b[";
    if (gap > 1) AppendNumber(out, static_cast<unsigned>(gap));
    out += 'C';
    cx_ = x;
    return;
  }
  // The carriage return sets the column whatever it was, so this works with cx_ unknown after a
  // full row. The lamp row is excluded and gets an absolute position.
  if (x == 1 && cy_ > 0 && y == cy_ + 1 && y <= pc::kRows) {
    out += "\r\n";
  } else {
    out += "\x1b[";
    AppendNumber(out, static_cast<unsigned>(y));
    if (x != 1) {
      out += ';';
      AppendNumber(out, static_cast<unsigned>(x));
    }
    out += 'H';
  }
  cx_ = x;
  cy_ = y;
}

// A colour the glyph cannot show is replaced by the pen's, so it causes no colour change. The
// caller must update cx_ afterwards.
void Renderer::Draw(const Look& look, std::string& out) {
  SetPen(look.fg == kAnyColor ? pen_fg_ : look.fg, look.bg == kAnyColor ? pen_bg_ : look.bg, out);
  pc::AppendUtf8(out, look.glyph);
}

void Renderer::SetPen(uint32_t fg, uint32_t bg, std::string& out) {
  const bool set_fg = fg != pen_fg_, set_bg = bg != pen_bg_;
  // Needed for more than brevity: with no parameters the sequence would be ESC [ m, which resets
  // all attributes.
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) AppendColor(fg, true, out);
  if (set_fg && set_bg) out += ';';
  if (set_bg) AppendColor(bg, false, out);
  out += 'm';
  pen_fg_ = fg;
  pen_bg_ = bg;
}

void Renderer::AppendColor(uint32_t key, bool foreground, std::string& out) const {
  if (key == kDefaultColor) {
    // Bright text is bold here, and 39 alone would leave the bold on.
    if (foreground && mode_ == ColorMode::kPaletteLinux) out += "22;";
    out += foreground ? "39" : "49";
    return;
  }
  // The lamp keys 83 and 240 fail this test and go on to the 256-colour form at the end.
  if (IsPaletteMode(mode_) && key < 16) {
    const int slot = AnsiSlot(static_cast<int>(key));
    if (!foreground) {
      out += '4';
    } else if (mode_ == ColorMode::kPaletteLinux) {
      out += slot >= 8 ? "1;3" : "22;3";  // the console shows bold as the bright colour
    } else {
      out += slot >= 8 ? '9' : '3';
    }
    // Colour 12 is slot 9, so as a foreground it becomes "91", or "1;31" on the Linux console.
    out += static_cast<char>('0' + (slot & 7));
    return;
  }
  if (mode_ == ColorMode::kTrueColor) {
    out += foreground ? "38;2;" : "48;2;";
    AppendNumber(out, key >> 16);
    out += ';';
    AppendNumber(out, (key >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, key & 0xFF);
    return;
  }
  out += foreground ? "38;5;" : "48;5;";
  AppendNumber(out, key);
}

// Invalidates first because the notice wipes the screen; the next Frame then repaints everything,
// palette included.
std::string Renderer::SizeNotice(int columns, int rows) {
  Invalidate();
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  // The roomy wording where it fits, else one that fits any window of 20x5.
  std::vector<std::string> lines;
  const std::string paragraphs[] = {
      "Terminal too small: " + size + ".",
      "This program needs 80x25 (80x26 also shows the keyboard lamps).",
      "It waits until the window is large enough, then goes on where it stood.",
  };
  for (const std::string& paragraph : paragraphs) {
    for (std::string& line : WrapWords(paragraph, columns)) lines.push_back(std::move(line));
  }
  if (std::cmp_greater(lines.size(), rows)) {
    lines = WrapWords(
        "Window " + size + " too small: needs 80x25 (80x26 shows lamps). " + "The program waits.",
        columns);
  }
  std::string out(kSyncBegin);
  out += PaletteReset();  // so the notice is legible whatever a fade left
  out += kClear;
  // Lines beyond the window's height are dropped, and no line end follows the last one, so the
  // notice does not scroll.
  for (int row = 0; row < rows && std::cmp_less(row, lines.size()); ++row) {
    if (row > 0) out += "\r\n";
    out += lines[static_cast<std::size_t>(row)];
  }
  out += kSyncEnd;
  return out;
}

// Only returns the bytes and leaves palette_shown_ as it is. Drawing on after sending them needs
// an Invalidate, as in SizeNotice, or unchanged slots would not be sent again.
std::string Renderer::PaletteReset() const {
  switch (mode_) {
    case ColorMode::kPaletteLinux:
      return "\x1b]R";
    case ColorMode::kPaletteOsc:
      return "\x1b]104\x1b\\";
    default:
      return {};
  }
}

}  // namespace host
