#pragma once
// The ANSI-BBS dialect of a BBS caller's terminal: CP437 bytes, the 16 ANSI
// colours with bold for bright foregrounds and blink for bright backgrounds
// (iCE colours), a reset where there is no "bold off", and a terminal that
// wraps (and scrolls at the bottom-right cell) as soon as the last column is
// written. Colours are the nearest of the 16 standard ones, or the
// terminal's palette made to follow the DAC through OSC 4.
#include <cstdint>
#include <string>

#include "host/output_mode.h"
#include "host/screen_diff.h"

namespace host {

class AnsiBbsEncoder : public Encoder {
 public:
  // kAnsiBbs or kAnsiBbsPalette.
  AnsiBbsEncoder(OutputMode mode, AnsiBbsOptions options) : mode_(mode), options_(options) {}

  void MapColors(const pc::Dac& dac, FrameColors& colors) const override;
  bool UsesPalette() const override { return mode_ == OutputMode::kAnsiBbsPalette; }
  void SetPalette(const PaletteSlot* slots, std::size_t count, std::string& out) const override;
  void SetPen(uint32_t fg, uint32_t bg, uint32_t pen_fg, uint32_t pen_bg,
              std::string& out) const override;
  bool PutGlyph(uint8_t glyph, std::string& out) const override;
  std::size_t GlyphBytes(uint8_t glyph) const override;
  bool WrapsAtOnce() const override { return true; }
  bool TakesLineEnds() const override { return false; }

 private:
  uint8_t ByteFor(uint8_t glyph) const;

  OutputMode mode_;
  AnsiBbsOptions options_;
};

// The printable CP437 byte drawn for a glyph with safe glyphs: the glyph
// itself unless it is in the control range (below 0x20, and 0x7F).
uint8_t PrintableStandIn(uint8_t glyph);

// The nearest of the 16 standard text colours to a colour (among the first
// eight only when bright ones are not allowed).
int NearestStandardColor(pc::Rgb rgb, bool allow_bright);

}  // namespace host
