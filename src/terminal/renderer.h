#pragma once
// The emulated screen on the local terminal: the shared screen diff in the
// modern dialect, the keyboard lamps on the row below the screen when the
// terminal has one, the cursor, and each frame in synchronized output. Knows
// no tty; what it returns is written as is.
#include <cstdint>
#include <string>

#include "host/modern_encoder.h"
#include "host/output_mode.h"
#include "host/screen_diff.h"
#include "pc/dac.h"
#include "pc/text_cells.h"

namespace term {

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

  // One of the modern (UTF-8) output modes.
  explicit Renderer(host::OutputMode mode);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  host::OutputMode mode() const { return encoder_.mode(); }
  // Before the first frame: the mode the terminal turned out to take.
  void SetMode(host::OutputMode mode) {
    encoder_ = host::ModernEncoder(mode);
    Invalidate();
  }
  // Whether frames go out in synchronized output (on unless told otherwise).
  void SetSync(bool on) { sync_ = on; }
  bool Sync() const { return sync_; }
  // Whether the terminal has a row for the lamps, from the next frame on.
  void SetLampRow(bool shown) { lamp_row_ = shown; }
  // Forget what the terminal shows: the next frame clears it and paints all.
  void Invalidate();
  bool Painted() const { return painted_; }

  // The bytes of one frame, wrapped in synchronized output when the
  // terminal takes it; empty when the terminal already shows the view.
  std::string Frame(const View& view);
  // The same into `out`, which it replaces: a caller that keeps one string
  // for its frames makes them without allocating once it has grown.
  void Frame(const View& view, std::string& out);

  // A clear notice for a terminal smaller than the screen, with what to do
  // about it (inside tmux: the row its status line takes); forgets what was
  // shown.
  std::string SizeNotice(int columns, int rows, bool inside_tmux = false);
  // What puts the terminal's own palette back (empty when it was not changed).
  std::string PaletteReset() const { return encoder_.PaletteReset(); }

 private:
  void RenderLamps(uint8_t lamps, std::string& out);
  // The frame's body starts at out[body]: anything there moved the cursor.
  void RenderCursor(const View& view, std::string& out, std::size_t body);

  host::ModernEncoder encoder_;
  host::ScreenDiff diff_{encoder_};
  bool lamp_row_ = false;
  bool sync_ = true;
  bool painted_ = false;
  bool full_ = true;
  uint8_t lamps_shown_ = 0;
  bool lamps_drawn_ = false;
  bool cursor_shown_ = false;
  int cursor_shown_x_ = 0, cursor_shown_y_ = 0;
};

}  // namespace term
