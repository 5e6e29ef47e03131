#pragma once
// A small ANSI-BBS terminal for tests: plays back what the door sent and
// keeps the 80x25 grid of glyphs and colours a caller would see. It wraps the
// way ANSI.SYS does (writing column 80 moves on at once, and on row 25 that
// scrolls), so output that scrolls by accident shows.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qmtest {

class AnsiScreen {
 public:
  struct Cell {
    char32_t glyph = U' ';
    int fg = 7, bg = 0;  // ANSI colour numbers 0..15, or -1 for 24-bit
    uint32_t fg_rgb = 0, bg_rgb = 0;
  };
  explicit AnsiScreen(bool utf8 = false) : utf8_(utf8) {}

  void Feed(std::string_view bytes);
  const Cell& At(int x, int y) const {
    return cells_[static_cast<std::size_t>((y - 1) * 80 + x - 1)];
  }
  int scrolls() const { return scrolls_; }
  // The ANSI colour number (0..15) a PC text colour is sent as.
  static int AnsiColorOf(int pc_color);
  // Palette entries set with OSC 4, as 0xRRGGBB; -1 where none was set.
  std::array<int64_t, 16> palette{};
  AnsiScreen& ResetPalette() {
    palette.fill(-1);
    return *this;
  }
  // A caller's terminal behind a BBS that turns CP437 into UTF-8 and passes
  // the control range on as controls: those bytes are neither drawn nor move
  // the cursor.
  AnsiScreen& DropControls() {
    drop_controls_ = true;
    return *this;
  }

 private:
  void Put(char32_t glyph);
  void Advance();
  void LineFeed();
  void Csi(std::string_view params, char final);
  void Sgr(std::string_view params);

  bool utf8_;
  bool drop_controls_ = false;
  std::array<Cell, 80 * 25> cells_{};
  int x_ = 1, y_ = 1;
  int fg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false;
  bool fg_true_ = false, bg_true_ = false;
  uint32_t fg_rgb_ = 0, bg_rgb_ = 0;
  int scrolls_ = 0;
  bool wrap_pending_ = false;
  std::string pending_;
};

// True when some row of the screen those bytes draw shows the (ASCII) text.
bool ScreenShows(std::string_view bytes, const std::string& text);

}  // namespace qmtest
