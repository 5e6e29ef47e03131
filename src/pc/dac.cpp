/*
 * Keeps the palette as a flat array that the ports walk one component at a time. An index write
 * sets a position, and data accesses then step through red, green and blue and on into the next
 * entry. Reads and writes have separate positions, so neither disturbs the other. A change to the
 * stored values also takes a new generation number.
 */
#include "pc/dac.h"

#include <atomic>

namespace pc {
namespace {

constexpr std::array<int, 16> kAttributeMap = {0,  1,  2,  3,  4,  5,  20, 7,
                                               56, 57, 58, 59, 60, 61, 62, 63};

// The palette the VGA BIOS loads for 80x25 colour text: the 64 EGA colours,
// each entry's six bits read as rgbRGB (so entry 20 is brown, 42/21/0).
std::array<uint8_t, 768> BuildPowerOnPalette() {
  std::array<uint8_t, 768> p{};
  for (int i = 0; i < 64; ++i) {
    auto channel = [i](int high_bit, int low_bit) {
      // Entry 20 is binary 010100: red has its high bit 2 set (42), green its low bit 4 (21), and
      // blue neither (0).
      return static_cast<uint8_t>(((i >> high_bit) & 1) * 42 + ((i >> low_bit) & 1) * 21);
    };
    p[i * 3 + 0] = channel(2, 5);
    p[i * 3 + 1] = channel(1, 4);
    p[i * 3 + 2] = channel(0, 3);
  }
  // Entries 64..255 stay black: the text-mode BIOS loads only the first 64.
  return p;
}

}  // namespace

const std::array<uint8_t, 768>& Dac::PowerOnPalette() {
  static const std::array<uint8_t, 768> palette = BuildPowerOnPalette();
  return palette;
}

Dac::Dac() : entries_(PowerOnPalette()) {}

uint64_t Dac::NextGeneration() {
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the old count, so the first generation is 1. Relaxed order is enough because
  // only the uniqueness of the number matters.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Dac::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kReadIndexPort:
      // The largest index, 255, gives 765, so the position stays inside the 768 values.
      read_pos_ = value * 3;
      break;
    case kWriteIndexPort:
      write_pos_ = value * 3;
      break;
    case kDataPort: {
      const uint8_t v = value & 0x3F;
      if (entries_[write_pos_] != v) {
        entries_[write_pos_] = v;
        generation_ = NextGeneration();
      }
      // Moves on even when the value was unchanged, or later components would land in the wrong
      // slot; 767 wraps to 0.
      write_pos_ = (write_pos_ + 1) % 768;
      break;
    }
    default:
      break;
  }
}

uint8_t Dac::In(uint16_t port) {
  if (port != kDataPort) return 0xFF;
  const uint8_t v = entries_[read_pos_];
  read_pos_ = (read_pos_ + 1) % 768;
  return v;
}

void Dac::SetEntries(const std::array<uint8_t, 768>& e) {
  if (entries_ != e) {
    entries_ = e;
    generation_ = NextGeneration();
  }
}

// The index must be 0 to 255; it is not checked.
Rgb Dac::Entry(int index) const {
  return {entries_[index * 3], entries_[index * 3 + 1], entries_[index * 3 + 2]};
}

int Dac::EntryForColor(int color) {
  return kAttributeMap[color & 15];
}

Rgb Dac::ColorRgb24(int color) const {
  const Rgb e = Entry(EntryForColor(color));
  // Brown, 42/21/0, widens to 170/85/0.
  return {Widen(e.r), Widen(e.g), Widen(e.b)};
}

}  // namespace pc
