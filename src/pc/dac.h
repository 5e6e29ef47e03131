#pragma once
// The VGA DAC: 256 entries of 6-bit red, green, blue, reached through the
// read-index (0x3C7), write-index (0x3C8) and data (0x3C9) ports, plus the
// attribute controller's default map from the 16 text colours to DAC entries.
#include <array>
#include <cstdint>

#include "pc/io_bus.h"

namespace pc {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

class Dac : public PortDevice {
 public:
  static constexpr uint16_t kReadIndexPort = 0x3C7;
  static constexpr uint16_t kWriteIndexPort = 0x3C8;
  static constexpr uint16_t kDataPort = 0x3C9;

  Dac();  // Powers on with the standard VGA text-mode palette.

  void Out(uint16_t port, uint8_t value) override;
  uint8_t In(uint16_t port) override;

  // 768 six-bit values, entry 0 red, green, blue, then entry 1, ...
  const std::array<uint8_t, 768>& Entries() const { return entries_; }
  void SetEntries(const std::array<uint8_t, 768>& e);
  Rgb Entry(int index) const;

  // The DAC entry a text colour 0..15 is shown through (0,1,2,3,4,5,20,7,56..63).
  static int EntryForColor(int color);
  // What the eye sees for a text colour: the DAC entry widened to 8 bits a channel.
  Rgb ColorRgb24(int color) const;
  static uint8_t Widen(uint8_t six_bit) {
    return static_cast<uint8_t>((six_bit << 2) | (six_bit >> 4));
  }

  // Moves on with every write that changes an entry, to a value no DAC has
  // had before: two DACs (or one at two moments) of the same generation hold
  // the same entries. Front ends use it to notice palette changes cheaply.
  uint64_t Generation() const { return generation_; }

  static const std::array<uint8_t, 768>& PowerOnPalette();

 private:
  std::array<uint8_t, 768> entries_{};
  int write_pos_ = 0;  // entry * 3 + component
  int read_pos_ = 0;
  static uint64_t NextGeneration();
  uint64_t generation_ = NextGeneration();
};

}  // namespace pc
