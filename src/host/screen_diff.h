#pragma once
// What changed on the emulated screen since the terminal last showed it, once
// for every front end: which cells and which palette entries to send, where
// to move the cursor for them and when the pen must change. The bytes for
// each of those come from an encoder, one per dialect of terminal (the
// modern one and ANSI-BBS).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/dac.h"
#include "pc/text_cells.h"

namespace host {

// Colour keys: what an encoder draws a colour with (an RGB value, a colour
// index), or one of these.
inline constexpr uint32_t kAnyColor = 0xFFFFFFFF;      // not seen, so whatever the pen has
inline constexpr uint32_t kUnknownColor = 0xFFFFFFFE;  // the terminal's is not known
inline constexpr uint32_t kDefaultColor = 0xFFFFFFFD;  // the terminal's own default

// The terminal numbers its 16 colours red first, the PC blue first.
int AnsiSlot(int pc_color);
// One palette slot to change, for an encoder to write.
struct PaletteSlot {
  int slot;
  uint32_t rgb;
};

inline uint32_t PackedRgb(pc::Rgb c) {
  return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}
// Pieces of escape sequences.
void AppendNumber(std::string& out, unsigned n);
void AppendHex2(std::string& out, unsigned v);  // the low 8 bits, two lower-case digits
// One palette entry as OSC 4 gives it: "slot;rgb:rr/gg/bb".
void AppendOscEntry(std::string& out, const PaletteSlot& entry);

// The colours of one frame as an encoder draws them.
struct FrameColors {
  std::array<uint32_t, 16> fg{};  // the key of each text colour as a foreground
  std::array<uint32_t, 16> bg{};  // and as a background
  // Palette modes: the RGB each of the terminal's 16 slots is to show.
  std::array<uint32_t, 16> palette{};
};

class Encoder {
 public:
  virtual ~Encoder() = default;

  virtual void MapColors(const pc::Dac& dac, FrameColors& colors) const = 0;
  virtual bool UsesPalette() const = 0;
  // The terminal's palette: the slots that changed, in order.
  virtual void SetPalette(const PaletteSlot* slots, std::size_t count, std::string& out) const = 0;
  // From the pen the terminal has to the one given (never kAnyColor; the
  // pen's colours may be kUnknownColor).
  virtual void SetPen(uint32_t fg, uint32_t bg, uint32_t pen_fg, uint32_t pen_bg,
                      std::string& out) const = 0;
  // Appends a CP437 glyph; false when the terminal's cursor may not have
  // moved on by one cell after it.
  virtual bool PutGlyph(uint8_t glyph, std::string& out) const = 0;
  // What sending the glyph again costs, or 0 when it may not be sent again
  // just to move the cursor on.
  virtual std::size_t GlyphBytes(uint8_t glyph) const = 0;
  // The cursor goes to the next row as soon as the last column is written
  // (and so the bottom-right cell scrolls the screen), as on ANSI-BBS terminals.
  virtual bool WrapsAtOnce() const = 0;
  // CR LF may move the cursor to the start of the next row (a line that
  // may drop control bytes takes escape sequences only).
  virtual bool TakesLineEnds() const = 0;
};

class ScreenDiff {
 public:
  // Which palette slots a frame keeps up to date.
  enum class PaletteScope {
    kAll,    // all 16, whatever is on the screen
    kInUse,  // only the colours the cells show; one that comes into use is sent then
  };

  explicit ScreenDiff(const Encoder& encoder, PaletteScope scope = PaletteScope::kAll);

  // Nothing of what the terminal shows is known, not even its cursor and pen.
  void Forget();
  // The terminal has just been cleared with its pen set to these colours and
  // its cursor home; with blank_as set, every cell shows a blank in that
  // colour key (otherwise cells stay unknown).
  void Cleared(uint32_t pen_fg, uint32_t pen_bg, uint32_t blank_as = kUnknownColor);

  // Appends what brings the terminal from what it shows to these cells
  // through this DAC: palette entries first, then the cells that look different.
  void Render(const pc::TextCells& cells, const pc::Dac& dac, std::string& out);

  // For what a front end draws around the screen (a row below it, the cursor).
  void MoveTo(int x, int y, std::string& out);
  void SetPen(uint32_t fg, uint32_t bg, std::string& out);
  // The cursor is somewhere on row y, where is not known (it drew text there).
  void LoseColumn() { cx_ = -1; }
  void SetColumn(int x) { cx_ = x; }

 private:
  // What a cell looks like: a CP437 glyph in two colour keys; a blank shows
  // only its background and a full block only its foreground (the other is
  // kAnyColor).
  struct Look {
    uint8_t glyph = 0;
    uint32_t fg = kUnknownColor, bg = kUnknownColor;
    bool operator==(const Look&) const = default;
  };

  Look LookOf(uint8_t ch, uint8_t attr, int background) const;
  void RenderPalette(const pc::TextCells& cells, std::string& out);
  void RenderCells(const pc::TextCells& cells, std::string& out);
  void PutCell(int x, int y, const Look& look, std::string& out);
  void PutLastCell(const Look& last, const Look& before, std::string& out);
  bool Cheap(const Look& look) const;
  bool Draw(const Look& look, std::string& out);
  Look& Shown(int x, int y) { return shown_[(y - 1) * pc::kColumns + (x - 1)]; }

  const Encoder& encoder_;
  PaletteScope scope_;
  // The DAC's colours as keys, made again when the DAC's generation moves.
  FrameColors colors_;
  bool colors_known_ = false;
  uint64_t colors_generation_ = 0;
  std::array<uint32_t, 16> palette_shown_{};
  std::array<Look, pc::kColumns * pc::kRows> shown_{};
  // The cells and colour keys last rendered: a row whose cells and keys are
  // as then looks as it did.
  bool rows_known_ = false;
  pc::TextCells last_cells_;
  FrameColors last_colors_;
  // The terminal's cursor and pen as the output so far left them.
  int cx_ = -1, cy_ = -1;
  uint32_t pen_fg_ = kUnknownColor, pen_bg_ = kUnknownColor;
};

}  // namespace host
