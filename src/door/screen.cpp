#include "door/screen.h"

#include "pc/cp437.h"

namespace host {
namespace {

// PC colour order (blue before red) to the ANSI order of SGR 30-37.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t kFullBlock = 0xDB;

bool IsBlank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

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

void AppendNumber(std::string& out, unsigned n) {
  out += std::to_string(n);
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

void DoorScreen::Invalidate() {
  for (Look& l : shown_) l = {0, kUnknown, kUnknown};
  cx_ = cy_ = -1;
  cur_fg_ = cur_bg_ = kUnknown;
  palette_known_ = false;
}

std::string DoorScreen::Start() {
  Invalidate();
  std::string out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25l";
  if (mode_.ice && !mode_.utf8 && !mode_.truecolor) out += "\x1b[?33h";
  cx_ = cy_ = 1;
  // A BBS terminal clears to black; other terminals to whatever their default is.
  if (!mode_.utf8 && !mode_.truecolor && !mode_.palette) {
    for (Look& l : shown_) l = {0x20, 0, 0};
  }
  return out;
}

std::string DoorScreen::Finish() const {
  return "\x1b[0m\x1b[" + std::to_string(pc::kRows) + ";1H\x1b[?25h";
}

void DoorScreen::MapColors(const pc::Dac& dac) {
  for (int c = 0; c < 16; ++c) {
    const pc::Rgb rgb = dac.ColorRgb24(c);
    if (mode_.truecolor) {
      color_[c] = kRgbFlag | (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b;
    } else if (mode_.palette) {
      color_[c] = static_cast<uint32_t>(c);
    } else {
      color_[c] = static_cast<uint32_t>(NearestStandardColor(rgb, true));
    }
  }
}

DoorScreen::Look DoorScreen::LookOf(uint8_t ch, uint8_t attr) const {
  Look look;
  look.glyph = IsBlank(ch) ? 0x20 : ch;
  look.fg = color_[attr & 15];
  look.bg = color_[(attr >> 4) & 7];
  // A background shown in a bright colour needs iCE colours; without them it
  // takes the nearest dark one.
  if (look.bg < 16 && look.bg >= 8 && !mode_.ice && !mode_.utf8) {
    look.bg =
        static_cast<uint32_t>(NearestStandardColor(StandardRgb(static_cast<int>(look.bg)), false));
  }
  if (look.glyph == 0x20) look.fg = look.bg;  // the foreground of a blank is never seen
  if (look.glyph == kFullBlock) look.bg = look.fg;
  return look;
}

// Only the colours on the screen are sent; one that comes into use later is
// sent then.
void DoorScreen::SendPalette(const pc::TextCells& cells, const pc::Dac& dac, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (!palette_known_) palette_valid_ = 0;
  uint16_t used = 0;
  for (int i = 0; i < pc::kCellBytes; i += 2) {
    const uint8_t ch = cells.Bytes()[static_cast<std::size_t>(i)];
    const uint8_t attr = cells.Bytes()[static_cast<std::size_t>(i + 1)];
    used |= static_cast<uint16_t>(1u << ((attr >> 4) & 7));
    if (!IsBlank(ch)) used |= static_cast<uint16_t>(1u << (attr & 15));
  }
  for (int c = 0; c < 16; ++c) {
    if ((used & (1u << c)) == 0) continue;
    const int entry = pc::Dac::EntryForColor(c);
    const auto* now = &dac.Entries()[static_cast<std::size_t>(entry) * 3];
    auto* sent = &palette_sent_[static_cast<std::size_t>(c) * 3];
    const bool valid = (palette_valid_ & (1u << c)) != 0;
    if (valid && now[0] == sent[0] && now[1] == sent[1] && now[2] == sent[2]) continue;
    palette_valid_ = static_cast<uint16_t>(palette_valid_ | (1u << c));
    sent[0] = now[0];
    sent[1] = now[1];
    sent[2] = now[2];
    out += "\x1b]4;";
    AppendNumber(out, static_cast<unsigned>(kPcToAnsi[c & 7] + (c & 8)));
    out += ";rgb:";
    for (int k = 0; k < 3; ++k) {
      const uint8_t v = pc::Dac::Widen(now[k]);
      out += kHex[v >> 4];
      out += kHex[v & 15];
      if (k < 2) out += '/';
    }
    out += "\x1b\\";
  }
  palette_known_ = true;
}

void DoorScreen::MoveTo(int x, int y, std::string& out) {
  if (cx_ == x && cy_ == y) return;
  if (cy_ == y && cx_ > 0 && x > cx_) {
    out += "\x1b[";
    if (x - cx_ > 1) AppendNumber(out, static_cast<unsigned>(x - cx_));
    out += 'C';
  } else {
    out += "\x1b[";
    AppendNumber(out, static_cast<unsigned>(y));
    out += ';';
    AppendNumber(out, static_cast<unsigned>(x));
    out += 'H';
  }
  cx_ = x;
  cy_ = y;
}

void DoorScreen::SetColors(const Look& look, std::string& out) {
  uint32_t fg = look.fg, bg = look.bg;
  // Keep what the terminal has where the glyph does not show it.
  if (look.glyph == 0x20 && cur_fg_ != kUnknown) fg = cur_fg_;
  if (look.glyph == kFullBlock && cur_bg_ != kUnknown) bg = cur_bg_;
  if (fg == cur_fg_ && bg == cur_bg_) return;
  std::string sgr;
  auto add = [&sgr](const std::string& part) {
    if (!sgr.empty()) sgr += ';';
    sgr += part;
  };
  if (mode_.truecolor) {
    auto rgb = [](uint32_t v) {
      return std::to_string((v >> 16) & 255) + ";" + std::to_string((v >> 8) & 255) + ";" +
             std::to_string(v & 255);
    };
    if (fg != cur_fg_) add("38;2;" + rgb(fg));
    if (bg != cur_bg_) add("48;2;" + rgb(bg));
  } else if (mode_.utf8) {
    if (fg != cur_fg_) add(std::to_string((fg >= 8 ? 90 : 30) + kPcToAnsi[fg & 7]));
    if (bg != cur_bg_) add(std::to_string((bg >= 8 ? 100 : 40) + kPcToAnsi[bg & 7]));
  } else {
    // ANSI-BBS terminals know no "bold off" or "blink off": those take a reset.
    const bool reset = cur_fg_ == kUnknown || cur_bg_ == kUnknown || (cur_fg_ >= 8 && fg < 8) ||
                       (cur_bg_ >= 8 && bg < 8);
    if (reset) add("0");
    if (fg >= 8 && (reset || cur_fg_ < 8)) add("1");
    if (bg >= 8 && (reset || cur_bg_ < 8)) add("5");
    if (reset || (fg & 7) != (cur_fg_ & 7)) add(std::to_string(30 + kPcToAnsi[fg & 7]));
    if (reset || (bg & 7) != (cur_bg_ & 7)) add(std::to_string(40 + kPcToAnsi[bg & 7]));
  }
  out += "\x1b[" + sgr + "m";
  cur_fg_ = fg;
  cur_bg_ = bg;
}

bool DoorScreen::PutGlyph(uint8_t glyph, std::string& out) const {
  if (mode_.utf8) {
    pc::AppendUtf8(out, pc::kCp437ToUnicode[glyph]);
    return true;
  }
  const uint8_t b = mode_.safe_glyphs ? PrintableStandIn(glyph) : SafeCp437(glyph);
  out += static_cast<char>(b);
  return !IsControlByte(b);
}

// After a glyph byte in the control range the cursor is where the terminal
// left it, which a transcoding BBS's caller does not agree on: the next cell
// is addressed outright.
void DoorScreen::PutCell(int x, int y, const Look& look, std::string& out) {
  MoveTo(x, y, out);
  SetColors(look, out);
  const bool moved_on = PutGlyph(look.glyph, out);
  cx_ = x == pc::kColumns || !moved_on ? -1 : x + 1;
  if (cx_ < 0) cy_ = -1;
}

// The bottom-right cell: an ANSI-BBS terminal scrolls when it is written, so
// it is written one cell to the left and pushed into place by inserting the
// cell before it.
void DoorScreen::PutLastCell(const Look& last, const Look& before, std::string& out) {
  PutCell(pc::kColumns - 1, pc::kRows, last, out);
  MoveTo(pc::kColumns - 1, pc::kRows, out);
  out += "\x1b[@";
  PutCell(pc::kColumns - 1, pc::kRows, before, out);
  cx_ = cy_ = -1;
}

std::string DoorScreen::Render(const pc::TextCells& cells, const pc::Dac& dac) {
  std::string out;
  MapColors(dac);
  if (mode_.palette && !mode_.truecolor) SendPalette(cells, dac, out);
  const bool bbs_wrap = !mode_.utf8;
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const std::size_t i = static_cast<std::size_t>((y - 1) * pc::kColumns + (x - 1));
      const Look look = LookOf(cells.Char(x, y), cells.Attr(x, y));
      if (look == shown_[i]) continue;
      if (bbs_wrap && x == pc::kColumns && y == pc::kRows) {
        PutLastCell(look, shown_[i - 1], out);
      } else {
        PutCell(x, y, look, out);
      }
      shown_[i] = look;
    }
  }
  return out;
}

}  // namespace host
