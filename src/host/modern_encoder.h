#pragma once
// The modern dialect: UTF-8 glyphs, and colours in 24 bits, from the
// 256-colour set, or as the terminal's own 16 colours with its palette made
// to follow the DAC (the Linux console's palette sequence, or OSC 4).
#include <array>
#include <cstdint>
#include <string>

#include "host/output_mode.h"
#include "host/screen_diff.h"

namespace host {

class ModernEncoder : public Encoder {
 public:
  // One of the UTF-8 modes: kTrueColor, k256, kPaletteLinux, kPaletteOsc.
  explicit ModernEncoder(OutputMode mode) : mode_(mode) {}
  OutputMode mode() const { return mode_; }

  void MapColors(const pc::Dac& dac, FrameColors& colors) const override;
  bool UsesPalette() const override { return IsPaletteMode(mode_); }
  void SetPalette(const PaletteSlot* slots, std::size_t count, std::string& out) const override;
  void SetPen(uint32_t fg, uint32_t bg, uint32_t pen_fg, uint32_t pen_bg,
              std::string& out) const override;
  bool PutGlyph(uint8_t glyph, std::string& out) const override;
  std::size_t GlyphBytes(uint8_t glyph) const override;
  bool WrapsAtOnce() const override { return false; }
  bool TakesLineEnds() const override { return true; }

  // What puts the terminal's own palette back (empty when it was not changed).
  std::string PaletteReset() const;

 private:
  void AppendColor(uint32_t key, bool foreground, std::string& out) const;

  OutputMode mode_;
  // 256 colours: the colour each text colour was last matched to, and its match.
  mutable std::array<uint32_t, 16> matched_rgb_ = Unmatched();
  mutable std::array<uint8_t, 16> matched_index_{};
  static constexpr std::array<uint32_t, 16> Unmatched() {
    std::array<uint32_t, 16> a{};
    a.fill(0xFFFFFFFF);  // no 24-bit colour
    return a;
  }
};

// The nearest colour of the 256-colour set's cube and grey ramp (16..255).
uint8_t Nearest256(pc::Rgb c);

}  // namespace host
