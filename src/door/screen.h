#pragma once
// The emulated screen as a BBS caller's terminal shows it. ANSI-BBS by
// default: CP437 bytes, the 16 ANSI colours with bold for bright foregrounds
// and blink for bright backgrounds (the usual iCE colour mode), 80x25 and not
// a row more. UTF-8 glyphs and 24-bit colour when the terminal takes them.
// Only cells whose look changed since the last frame are sent.
#include <array>
#include <cstdint>
#include <string>

#include "pc/dac.h"
#include "pc/text_cells.h"

namespace host {

struct DoorScreenMode {
  bool utf8 = false;       // glyphs as UTF-8 instead of CP437 bytes
  bool truecolor = false;  // 24-bit colours instead of the 16 ANSI ones
  // The terminal redefines its 16 colours on request (OSC 4), so the DAC is
  // sent as a palette and fades cost a few sequences a step. Without it each
  // step is drawn in the nearest of the 16 standard colours.
  bool palette = false;
  bool ice = true;  // blink means bright background
  // ANSI-BBS: the glyphs in the control range (arrows, bullets, card suits)
  // are drawn with printable stand-ins, for BBSes that pass those bytes on
  // as controls or drop them.
  bool safe_glyphs = false;
};

class DoorScreen {
 public:
  explicit DoorScreen(DoorScreenMode mode) : mode_(mode) { Invalidate(); }
  const DoorScreenMode& mode() const { return mode_; }
  void SetMode(DoorScreenMode mode) {
    mode_ = mode;
    Invalidate();
  }

  // Resets the terminal and clears it; the next Render draws what is not blank.
  std::string Start();
  // The bytes that bring the terminal from what it shows to these cells
  // through this DAC; empty when nothing visible changed.
  std::string Render(const pc::TextCells& cells, const pc::Dac& dac);
  // Plain colours and a visible cursor below the picture; the picture stays.
  std::string Finish() const;
  // Forgets what the terminal shows, so the next Render sends every cell.
  void Invalidate();

 private:
  // What a cell looks like: its glyph and two colours, each either an index
  // of the 16 colours (0..15) or 0x1000000 | RGB.
  struct Look {
    uint8_t glyph = 0;
    uint32_t fg = 0, bg = 0;
    bool operator==(const Look&) const = default;
  };
  static constexpr uint32_t kRgbFlag = 0x1000000;
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;

  Look LookOf(uint8_t ch, uint8_t attr) const;
  void MapColors(const pc::Dac& dac);
  void SendPalette(const pc::TextCells& cells, const pc::Dac& dac, std::string& out);
  void MoveTo(int x, int y, std::string& out);
  void SetColors(const Look& look, std::string& out);
  // False when the byte sent may not move the cursor on (a control byte to a
  // terminal behind a transcoding BBS).
  bool PutGlyph(uint8_t glyph, std::string& out) const;
  void PutCell(int x, int y, const Look& look, std::string& out);
  void PutLastCell(const Look& last, const Look& before, std::string& out);

  DoorScreenMode mode_;
  std::array<Look, pc::kColumns * pc::kRows> shown_{};
  std::array<uint32_t, 16> color_{};  // the colour each text colour is drawn in now
  std::array<uint8_t, 768> palette_sent_{};
  bool palette_known_ = false;
  uint16_t palette_valid_ = 0;  // the colours whose palette_sent_ the terminal has
  // The terminal's state as our output left it.
  int cx_ = -1, cy_ = -1;
  uint32_t cur_fg_ = kUnknown, cur_bg_ = kUnknown;
};

// The printable CP437 byte drawn for a glyph in --safe-glyphs mode: the glyph
// itself unless it is in the control range (below 0x20, and 0x7F).
uint8_t PrintableStandIn(uint8_t glyph);

// The nearest of the 16 standard text colours to a colour (among the first
// eight only when bright ones are not allowed).
int NearestStandardColor(pc::Rgb rgb, bool allow_bright);

}  // namespace host
