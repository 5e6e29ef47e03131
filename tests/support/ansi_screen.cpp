/*
 * Reads a ModelTerminal's cells back in ANSI terms: At turns both of a cell's colours into a
 * number and a 24-bit value, and ScreenShows searches a drawn screen for text.
 */
#include "support/ansi_screen.h"

#include "host/screen_diff.h"

namespace qmtest {
namespace {

int AnsiNumber(TermColor c) {
  // An index of 16 or more gives -1, as an RGB colour does.
  return c.kind == TermColor::kIndex && c.value < 16 ? static_cast<int>(c.value) : -1;
}

uint32_t Rgb(TermColor c) {
  return c.kind == TermColor::kRgb ? c.value : 0;
}

}  // namespace

AnsiScreen::Cell AnsiScreen::At(int x, int y) const {
  const ModelTerminal::Cell& c = terminal_.At(x, y);
  return {c.glyph, AnsiNumber(c.fg), AnsiNumber(c.bg), Rgb(c.fg), Rgb(c.bg)};
}

int AnsiScreen::AnsiColorOf(int pc_color) {
  return host::AnsiSlot(pc_color);
}

bool ScreenShows(std::string_view bytes, const std::string& text) {
  ModelTerminal screen(ModelTerminal::Dialect::kAnsiBbs);
  screen.Feed(bytes);
  for (int y = 1; y <= screen.rows(); ++y) {
    std::string row;
    for (int x = 1; x <= screen.columns(); ++x) {
      const char32_t g = screen.At(x, y).glyph;
      // One char a cell; glyphs from 0x80 up become '?'. Text that wraps onto the next row is not
      // found.
      row += g < 0x80 ? static_cast<char>(g) : '?';
    }
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace qmtest
