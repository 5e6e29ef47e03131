#pragma once
// The emulated screen as terminal output: from the cells, the DAC and the
// keyboard lamps to the bytes that bring the terminal from what it shows now
// to what the PC would show. Knows no tty; what it returns is written as is.
#include <array>
#include <cstdint>
#include <string>

#include "host/color_mode.h"
#include "pc/dac.h"
#include "pc/text_cells.h"

namespace host {

struct View {
  const pc::TextCells& cells;
  const pc::Dac& dac;
  uint8_t lamps = 0;  // the flag byte's lock bits the lamps show
  bool cursor_visible = false;
  int cursor_x = 1, cursor_y = 1;
};

class Renderer {
 public:
  // The row below the screen that shows the lamps, when the terminal has it.
  static constexpr int kLampRow = pc::kRows + 1;

  explicit Renderer(ColorMode mode);

  ColorMode mode() const { return mode_; }
  // Before the first frame: the mode the terminal turned out to take.
  void SetMode(ColorMode mode) {
    mode_ = mode;
    Invalidate();
  }
  // Whether the terminal has a row for the lamps, from the next frame on.
  void SetLampRow(bool shown) { lamp_row_ = shown; }
  // Forget what the terminal shows: the next frame clears it and paints all.
  void Invalidate();
  bool Painted() const { return painted_; }

  // The bytes of one frame, wrapped in synchronized output; empty when the
  // terminal already shows the view.
  std::string Frame(const View& view);

  // A clear notice for a terminal smaller than the screen; forgets what was shown.
  std::string SizeNotice(int columns, int rows);
  // What puts the terminal's own palette back (empty when it was not changed).
  std::string PaletteReset() const;

 private:
  // What a cell looks like: a glyph in two colours; a blank shows only its
  // background and a full block only its foreground (the other is kAnyColor).
  struct Look {
    char32_t glyph = 0;
    uint32_t fg = 0, bg = 0;
    bool operator==(const Look&) const = default;
  };

  void ComputeColors(const pc::Dac& dac);
  Look LookOf(uint8_t ch, uint8_t attr) const;
  void RenderPalette(std::string& out);
  void RenderCells(const pc::TextCells& cells, std::string& out);
  void RenderLamps(uint8_t lamps, std::string& out);
  void RenderCursor(const View& view, std::string& out);
  void MoveTo(int x, int y, std::string& out);
  bool Cheap(const Look& look) const;
  void Draw(const Look& look, std::string& out);
  void SetPen(uint32_t fg, uint32_t bg, std::string& out);
  void AppendColor(uint32_t key, bool foreground, std::string& out) const;

  ColorMode mode_;
  bool lamp_row_ = false;
  bool painted_ = false;
  bool full_ = true;
  std::array<uint32_t, 16> color_key_{};      // text colour -> colour key this frame
  std::array<uint32_t, 16> palette_shown_{};  // palette mode: RGB of each slot shown
  std::array<uint32_t, 16> palette_wanted_{};
  std::array<Look, pc::kColumns * pc::kRows> shown_{};
  pc::TextCells last_cells_;  // the cells and colour keys last rendered
  std::array<uint32_t, 16> last_color_key_{};
  uint8_t lamps_shown_ = 0;
  bool lamps_drawn_ = false;
  bool cursor_shown_ = false;
  int cursor_shown_x_ = 0, cursor_shown_y_ = 0;
  // The terminal's cursor and pen as the output so far left them.
  int cx_ = -1, cy_ = -1;
  uint32_t pen_fg_ = 0, pen_bg_ = 0;
};

// The nearest colour of the 256-colour set's cube and grey ramp (16..255).
uint8_t Nearest256(pc::Rgb c);

}  // namespace host
