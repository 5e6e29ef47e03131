#include "host/ansi_bbs_encoder.h"

namespace host {
namespace {

constexpr uint8_t kFullBlock = 0xDB;

// Control bytes a BBS terminal acts on instead of drawing: each is sent as a
// glyph that looks close enough.
uint8_t SafeCp437(uint8_t ch) {
  switch (ch) {
    case 0x07:
      return 0xF9;
    case 0x08:
      return kFullBlock;
    case 0x09:
      return 'o';
    case 0x0A:
      return kFullBlock;
    case 0x0C:
      return '+';
    case 0x0D:
      return 0x0E;
    case 0x1B:
      return '<';
    default:
      return ch;
  }
}

bool IsControlByte(uint8_t b) {
  return b < 0x20 || b == 0x7F;
}

pc::Rgb StandardRgb(int color) {
  static const pc::Dac power_on;
  return power_on.ColorRgb24(color);
}

}  // namespace

uint8_t PrintableStandIn(uint8_t glyph) {
  // ☺☻♥♦♣♠•◘○◙♂♀♪♫☼ ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
  static constexpr uint8_t kStandIns[32] = {
      ' ', 'O', 'O', '*', '*', '*', '*',  0xF9, 0xDB, 'o', 0xDB, 0xE5, '+',  0x9F, 0x9F, '*',
      '>', '<', '|', '!', 'P', 'S', 0xDC, '|',  '^',  'v', '>',  '<',  0xC0, '-',  '^',  'v'};
  if (glyph == 0x7F) return '^';  // ⌂
  return glyph < 0x20 ? kStandIns[glyph] : glyph;
}

int NearestStandardColor(pc::Rgb rgb, bool allow_bright) {
  int best = 0;
  long best_distance = -1;
  for (int c = 0; c < (allow_bright ? 16 : 8); ++c) {
    const pc::Rgb s = StandardRgb(c);
    const long dr = rgb.r - s.r, dg = rgb.g - s.g, db = rgb.b - s.b;
    const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = c;
      best_distance = distance;
    }
  }
  return best;
}

// Keys are PC text colours 0..15: the colour itself with the palette, else
// the standard colour nearest to what the DAC shows.
void AnsiBbsEncoder::MapColors(const pc::Dac& dac, FrameColors& colors) const {
  for (int c = 0; c < 16; ++c) {
    const pc::Rgb rgb = dac.ColorRgb24(c);
    uint32_t key = static_cast<uint32_t>(c);
    if (UsesPalette()) {
      colors.palette[AnsiSlot(c)] = PackedRgb(rgb);
    } else {
      key = static_cast<uint32_t>(NearestStandardColor(rgb, true));
    }
    colors.fg[c] = key;
    // A background shown in a bright colour needs iCE colours; without them
    // it takes the nearest dark one.
    colors.bg[c] =
        key >= 8 && !options_.ice
            ? static_cast<uint32_t>(NearestStandardColor(StandardRgb(static_cast<int>(key)), false))
            : key;
  }
}

// One sequence a colour: the form every terminal that takes OSC 4 knows.
void AnsiBbsEncoder::SetPalette(const PaletteSlot* slots, std::size_t count,
                                std::string& out) const {
  for (std::size_t i = 0; i < count; ++i) {
    out += "\x1b]4;";
    AppendOscEntry(out, slots[i]);
    out += "\x1b\\";
  }
}

void AnsiBbsEncoder::SetPen(uint32_t fg, uint32_t bg, uint32_t pen_fg, uint32_t pen_bg,
                            std::string& out) const {
  std::string sgr;
  auto add = [&sgr](unsigned part) {
    if (!sgr.empty()) sgr += ';';
    AppendNumber(sgr, part);
  };
  // ANSI-BBS terminals know no "bold off" or "blink off": those take a reset.
  const bool reset = pen_fg == kUnknownColor || pen_bg == kUnknownColor ||
                     (pen_fg >= 8 && fg < 8) || (pen_bg >= 8 && bg < 8);
  if (reset) add(0);
  if (fg >= 8 && (reset || pen_fg < 8)) add(1);
  if (bg >= 8 && (reset || pen_bg < 8)) add(5);
  const int ansi_fg = AnsiSlot(static_cast<int>(fg & 7)),
            ansi_bg = AnsiSlot(static_cast<int>(bg & 7));
  if (reset || (fg & 7) != (pen_fg & 7)) add(30 + static_cast<unsigned>(ansi_fg));
  if (reset || (bg & 7) != (pen_bg & 7)) add(40 + static_cast<unsigned>(ansi_bg));
  out += "\x1b[";
  out += sgr;
  out += 'm';
}

uint8_t AnsiBbsEncoder::ByteFor(uint8_t glyph) const {
  return options_.safe_glyphs ? PrintableStandIn(glyph) : SafeCp437(glyph);
}

bool AnsiBbsEncoder::PutGlyph(uint8_t glyph, std::string& out) const {
  const uint8_t b = ByteFor(glyph);
  out += static_cast<char>(b);
  return !IsControlByte(b);
}

std::size_t AnsiBbsEncoder::GlyphBytes(uint8_t glyph) const {
  return IsControlByte(ByteFor(glyph)) ? 0 : 1;
}

}  // namespace host
