#include "host/modern_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pc/cp437.h"

namespace host {
namespace {

// A colour in OKLab, where distances follow what the eye sees.
struct Lab {
  double l, a, b;
};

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
    uint32_t rgb = 0xFFFFFFFF;
    uint8_t index = 0;
  };
  thread_local std::array<Remembered, 256> remembered{};
  const uint32_t rgb = PackedRgb(c);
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

void ModernEncoder::MapColors(const pc::Dac& dac, FrameColors& colors) const {
  for (int c = 0; c < 16; ++c) {
    const pc::Rgb rgb = dac.ColorRgb24(c);
    uint32_t key = 0;
    switch (mode_) {
      case OutputMode::kTrueColor:
        key = PackedRgb(rgb);
        break;
      case OutputMode::k256:
        // Between fades the DAC stands still: each colour is matched once.
        if (PackedRgb(rgb) != matched_rgb_[c]) {
          matched_rgb_[c] = PackedRgb(rgb);
          matched_index_[c] = Nearest256(rgb);
        }
        key = matched_index_[c];
        break;
      default:  // the palette modes: the terminal's slot shows the DAC's colour
        key = static_cast<uint32_t>(c);
        colors.palette[AnsiSlot(c)] = PackedRgb(rgb);
        break;
    }
    colors.fg[c] = colors.bg[c] = key;
  }
}

void ModernEncoder::SetPalette(const PaletteSlot* slots, std::size_t count,
                               std::string& out) const {
  if (mode_ == OutputMode::kPaletteLinux) {
    for (std::size_t i = 0; i < count; ++i) {
      out += "\x1b]P";
      out += "0123456789ABCDEF"[slots[i].slot];
      AppendHex2(out, slots[i].rgb >> 16);
      AppendHex2(out, slots[i].rgb >> 8);
      AppendHex2(out, slots[i].rgb);
    }
    return;
  }
  out += "\x1b]4;";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ';';
    AppendOscEntry(out, slots[i]);
  }
  out += "\x1b\\";
}

void ModernEncoder::SetPen(uint32_t fg, uint32_t bg, uint32_t pen_fg, uint32_t pen_bg,
                           std::string& out) const {
  const bool set_fg = fg != pen_fg, set_bg = bg != pen_bg;
  out += "\x1b[";
  if (set_fg) AppendColor(fg, true, out);
  if (set_fg && set_bg) out += ';';
  if (set_bg) AppendColor(bg, false, out);
  out += 'm';
}

void ModernEncoder::AppendColor(uint32_t key, bool foreground, std::string& out) const {
  if (key == kDefaultColor) {
    if (foreground && mode_ == OutputMode::kPaletteLinux) out += "22;";
    out += foreground ? "39" : "49";
    return;
  }
  if (IsPaletteMode(mode_) && key < 16) {
    const int slot = AnsiSlot(static_cast<int>(key));
    if (!foreground) {
      // A bright background (a picture with iCE colours) in the aixterm form;
      // the Linux console takes 100-107 as the dark ones, so it gets those.
      out += slot >= 8 && mode_ != OutputMode::kPaletteLinux ? "10" : "4";
    } else if (mode_ == OutputMode::kPaletteLinux) {
      out += slot >= 8 ? "1;3" : "22;3";  // the console shows bold as the bright colour
    } else {
      out += slot >= 8 ? '9' : '3';
    }
    out += static_cast<char>('0' + (slot & 7));
    return;
  }
  if (mode_ == OutputMode::kTrueColor) {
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

bool ModernEncoder::PutGlyph(uint8_t glyph, std::string& out) const {
  pc::AppendUtf8(out, pc::kCp437ToUnicode[glyph]);
  return true;
}

std::size_t ModernEncoder::GlyphBytes(uint8_t glyph) const {
  const char32_t cp = pc::kCp437ToUnicode[glyph];
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

std::string ModernEncoder::PaletteReset() const {
  switch (mode_) {
    case OutputMode::kPaletteLinux:
      return "\x1b]R";
    case OutputMode::kPaletteOsc:
      return "\x1b]104\x1b\\";
    default:
      return {};
  }
}

}  // namespace host
