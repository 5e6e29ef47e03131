#pragma once
// The model terminal as the door's tests read it: an 80x25 ANSI-BBS terminal
// (or, with utf8, a modern one) whose cells say their colour as one of the
// 16 ANSI colour numbers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/model_terminal.h"

namespace qmtest {

class AnsiScreen {
 public:
  struct Cell {
    char32_t glyph = U' ';
    int fg = 7, bg = 0;               // ANSI colour numbers 0..15, or -1 for any other colour
    uint32_t fg_rgb = 0, bg_rgb = 0;  // a 24-bit colour
  };
  explicit AnsiScreen(bool utf8 = false)
      : terminal_(utf8 ? ModelTerminal::Dialect::kModern : ModelTerminal::Dialect::kAnsiBbs) {}
  AnsiScreen(const AnsiScreen&) = delete;
  AnsiScreen& operator=(const AnsiScreen&) = delete;

  void Feed(std::string_view bytes) { terminal_.Feed(bytes); }
  Cell At(int x, int y) const;
  int scrolls() const { return terminal_.scrolls(); }
  // The ANSI colour number (0..15) a PC text colour is sent as.
  static int AnsiColorOf(int pc_color);
  const ModelTerminal& terminal() const { return terminal_; }

  // Palette entries set with OSC 4, as 0xRRGGBB; -1 where none was set.
  class Palette {
   public:
    explicit Palette(const ModelTerminal& terminal) : terminal_(terminal) {}
    int64_t operator[](std::size_t index) const {
      return terminal_.PaletteEntry(static_cast<int>(index)).value_or(-1);
    }

   private:
    const ModelTerminal& terminal_;
  } palette{terminal_};
  // The palette starts with no entry set.
  AnsiScreen& ResetPalette() { return *this; }
  AnsiScreen& DropControls() {
    terminal_.DropControls();
    return *this;
  }

 private:
  ModelTerminal terminal_;
};

// True when some row of the screen those bytes draw on an ANSI-BBS terminal
// shows the (ASCII) text.
bool ScreenShows(std::string_view bytes, const std::string& text);

}  // namespace qmtest
