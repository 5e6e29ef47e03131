#pragma once
// The 80x25 colour text screen: 2000 cells of (character, attribute), row by
// row, and how the display takes an attribute's top bit.
#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellBytes = kColumns * kRows * 2;

class TextCells {
 public:
  TextCells() { Fill(0x20, 0x07); }

  // Positions are (column, row), counted from 1.
  static constexpr int Offset(int x, int y) { return ((y - 1) * kColumns + (x - 1)) * 2; }
  uint8_t& Char(int x, int y) { return bytes_[Offset(x, y)]; }
  uint8_t& Attr(int x, int y) { return bytes_[Offset(x, y) + 1]; }
  uint8_t Char(int x, int y) const { return bytes_[Offset(x, y)]; }
  uint8_t Attr(int x, int y) const { return bytes_[Offset(x, y) + 1]; }

  void Fill(uint8_t ch, uint8_t attr) {
    for (int i = 0; i < kCellBytes; i += 2) {
      bytes_[i] = ch;
      bytes_[i + 1] = attr;
    }
  }

  std::array<uint8_t, kCellBytes>& Bytes() { return bytes_; }
  const std::array<uint8_t, kCellBytes>& Bytes() const { return bytes_; }

  // INT 10h function 10h, subfunction 03h (the attribute controller's blink
  // bit). On, as at power-on, the top bit blinks the cell and a background
  // is one of colours 0-7; off, the top bit picks the bright background 8-15
  // (what art saved with iCE colours is drawn for).
  void SetBlink(bool on) { blink_ = on; }
  bool Blink() const { return blink_; }
  // The background colour an attribute shows.
  int Background(uint8_t attr) const { return (attr >> 4) & (blink_ ? 7 : 15); }

  bool operator==(const TextCells&) const = default;

 private:
  std::array<uint8_t, kCellBytes> bytes_{};
  bool blink_ = true;
};

}  // namespace pc
