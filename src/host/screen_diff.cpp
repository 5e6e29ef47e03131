#include "host/screen_diff.h"

#include <cstring>

namespace host {
namespace {

constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsBlank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kFullBlock = 0xDB;

}  // namespace

void AppendNumber(std::string& out, unsigned n) {
  char digits[10];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (len > 0) out += digits[--len];
}

void AppendHex2(std::string& out, unsigned v) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kHex[(v >> 4) & 15];
  out += kHex[v & 15];
}

void AppendOscEntry(std::string& out, const PaletteSlot& entry) {
  AppendNumber(out, static_cast<unsigned>(entry.slot));
  out += ";rgb:";
  AppendHex2(out, entry.rgb >> 16);
  out += '/';
  AppendHex2(out, entry.rgb >> 8);
  out += '/';
  AppendHex2(out, entry.rgb);
}

int AnsiSlot(int pc_color) {
  return kPcToAnsi[pc_color & 7] + (pc_color & 8);
}

ScreenDiff::ScreenDiff(const Encoder& encoder, PaletteScope scope)
    : encoder_(encoder), scope_(scope) {
  Forget();
}

void ScreenDiff::Forget() {
  shown_.fill(Look{});
  palette_shown_.fill(kUnknownColor);
  rows_known_ = false;
  colors_known_ = false;
  cx_ = cy_ = -1;
  pen_fg_ = pen_bg_ = kUnknownColor;
}

void ScreenDiff::Cleared(uint32_t pen_fg, uint32_t pen_bg, uint32_t blank_as) {
  shown_.fill(blank_as == kUnknownColor ? Look{} : Look{kBlank, kAnyColor, blank_as});
  rows_known_ = false;
  cx_ = cy_ = 1;
  pen_fg_ = pen_fg;
  pen_bg_ = pen_bg;
}

ScreenDiff::Look ScreenDiff::LookOf(uint8_t ch, uint8_t attr, int background) const {
  const uint32_t fg = colors_.fg[attr & 15];
  const uint32_t bg = colors_.bg[background];
  // Every cell keeps its own character (what the terminal holds reads as the
  // screen); only the colour a blank or a full block cannot show is left out.
  if (IsBlank(ch)) return {kBlank, kAnyColor, bg};
  if (ch == kFullBlock) return {kFullBlock, fg, kAnyColor};
  return {ch, fg, bg};
}

void ScreenDiff::Render(const pc::TextCells& cells, const pc::Dac& dac, std::string& out) {
  if (!colors_known_ || dac.Generation() != colors_generation_) {
    encoder_.MapColors(dac, colors_);
    colors_known_ = true;
    colors_generation_ = dac.Generation();
  }
  RenderPalette(cells, out);
  RenderCells(cells, out);
}

void ScreenDiff::RenderPalette(const pc::TextCells& cells, std::string& out) {
  if (!encoder_.UsesPalette()) return;
  unsigned in_use = 0xFFFF;  // by text colour
  if (scope_ == PaletteScope::kInUse) {
    in_use = 0;
    const auto& bytes = cells.Bytes();
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      in_use |= 1u << cells.Background(bytes[i + 1]);
      if (!IsBlank(bytes[i])) in_use |= 1u << (bytes[i + 1] & 15);
    }
  }
  std::array<PaletteSlot, 16> changed{};
  std::size_t count = 0;
  for (int slot = 0; slot < 16; ++slot) {
    // The slot of a text colour is that colour's slot the other way round.
    if ((in_use & (1u << AnsiSlot(slot))) == 0) continue;
    const uint32_t rgb = colors_.palette[slot];
    if (rgb == palette_shown_[slot]) continue;
    palette_shown_[slot] = rgb;
    changed[count++] = {slot, rgb};
  }
  if (count > 0) encoder_.SetPalette(changed.data(), count, out);
}

void ScreenDiff::RenderCells(const pc::TextCells& cells, std::string& out) {
  const bool same_colors = rows_known_ && colors_.fg == last_colors_.fg &&
                           colors_.bg == last_colors_.bg && cells.Blink() == last_cells_.Blink();
  constexpr std::size_t kRowBytes = 2 * pc::kColumns;
  const bool last_cell_scrolls = encoder_.WrapsAtOnce();
  for (int y = 1; y <= pc::kRows; ++y) {
    const std::size_t row = static_cast<std::size_t>(y - 1) * kRowBytes;
    if (same_colors &&
        std::memcmp(cells.Bytes().data() + row, last_cells_.Bytes().data() + row, kRowBytes) == 0) {
      continue;
    }
    for (int x = 1; x <= pc::kColumns; ++x) {
      const Look want =
          LookOf(cells.Char(x, y), cells.Attr(x, y), cells.Background(cells.Attr(x, y)));
      Look& shown = Shown(x, y);
      if (want == shown) continue;
      if (last_cell_scrolls && x == pc::kColumns && y == pc::kRows) {
        PutLastCell(want, Shown(x - 1, y), out);
      } else {
        PutCell(x, y, want, out);
      }
      shown = want;
    }
    std::memcpy(last_cells_.Bytes().data() + row, cells.Bytes().data() + row, kRowBytes);
  }
  last_cells_.SetBlink(cells.Blink());
  last_colors_ = colors_;
  rows_known_ = true;
}

void ScreenDiff::PutCell(int x, int y, const Look& look, std::string& out) {
  MoveTo(x, y, out);
  const bool moved_on = Draw(look, out);
  if (!moved_on) {
    cx_ = cy_ = -1;
  } else if (x < pc::kColumns) {
    cx_ = x + 1;
  } else {
    // After the last column a terminal waits to wrap, or has wrapped already:
    // the column is not to be trusted, and on the second kind not the row either.
    cx_ = -1;
    if (encoder_.WrapsAtOnce()) cy_ = -1;
  }
}

// The bottom-right cell, where writing scrolls such a terminal: it is written
// one cell to the left and pushed into place by inserting a cell before it.
void ScreenDiff::PutLastCell(const Look& last, const Look& before, std::string& out) {
  PutCell(pc::kColumns - 1, pc::kRows, last, out);
  MoveTo(pc::kColumns - 1, pc::kRows, out);
  out += "\x1b[@";
  PutCell(pc::kColumns - 1, pc::kRows, before, out);
  cx_ = cy_ = -1;
}

bool ScreenDiff::Cheap(const Look& look) const {
  if (look.fg == kUnknownColor || look.bg == kUnknownColor) return false;
  return (look.fg == kAnyColor || look.fg == pen_fg_) &&
         (look.bg == kAnyColor || look.bg == pen_bg_);
}

void ScreenDiff::MoveTo(int x, int y, std::string& out) {
  if (cy_ == y && cx_ == x) return;
  if (cy_ == y && cx_ > 0 && x > cx_) {
    const int gap = x - cx_;
    const std::size_t forward_cost = gap == 1 ? 3 : 4;
    if (gap <= 3 && y <= pc::kRows) {
      // Sending the unchanged cells between again is cheaper when they need no colour change.
      std::size_t cost = 0;
      bool cheap = true;
      for (int i = cx_; i < x && cheap; ++i) {
        const Look& look = Shown(i, y);
        const std::size_t bytes = encoder_.GlyphBytes(look.glyph);
        cheap = bytes > 0 && Cheap(look);
        cost += bytes;
      }
      if (cheap && cost <= forward_cost) {
        for (int i = cx_; i < x; ++i) Draw(Shown(i, y), out);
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
  if (x == 1 && cy_ > 0 && y == cy_ + 1 && y <= pc::kRows && encoder_.TakesLineEnds()) {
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

bool ScreenDiff::Draw(const Look& look, std::string& out) {
  // What the glyph does not show keeps the pen's colour; with the pen not
  // known it takes the colour that does show.
  uint32_t fg = look.fg, bg = look.bg;
  if (fg == kAnyColor) fg = pen_fg_ != kUnknownColor ? pen_fg_ : bg;
  if (bg == kAnyColor) bg = pen_bg_ != kUnknownColor ? pen_bg_ : fg;
  SetPen(fg, bg, out);
  return encoder_.PutGlyph(look.glyph, out);
}

void ScreenDiff::SetPen(uint32_t fg, uint32_t bg, std::string& out) {
  if (fg == pen_fg_ && bg == pen_bg_) return;
  encoder_.SetPen(fg, bg, pen_fg_, pen_bg_, out);
  pen_fg_ = fg;
  pen_bg_ = bg;
}

}  // namespace host
