/*
 * Maps characters to scan codes and feeds the type-ahead buffer. Keys leave in the order they
 * came, except that a break throws away those still waiting.
 */
#include "pc/keyboard.h"

#include <string_view>

namespace pc {

uint8_t ScanCodeFor(uint8_t ch) {
  static constexpr std::string_view kRow1 = "1234567890-=";
  static constexpr std::string_view kRowQ = "qwertyuiop[]";
  static constexpr std::string_view kRowA = "asdfghjkl;'`";
  static constexpr std::string_view kRowZ = "zxcvbnm,./";
  static constexpr std::string_view kShift1 = "!@#$%^&*()_+";
  static constexpr std::string_view kShiftQ = "QWERTYUIOP{}";
  static constexpr std::string_view kShiftA = "ASDFGHJKL:\"~";
  static constexpr std::string_view kShiftZ = "ZXCVBNM<>?";
  struct Row {
    std::string_view plain, shifted;
    uint8_t first;
  };
  // Keys in a row have consecutive codes, so the position is added to the first: e is at 2 in its
  // row, giving 0x10 + 2 = 0x12.
  static constexpr Row kRows[] = {{kRow1, kShift1, 0x02},
                                  {kRowQ, kShiftQ, 0x10},
                                  {kRowA, kShiftA, 0x1E},
                                  {kRowZ, kShiftZ, 0x2C}};
  switch (ch) {
    case 13:
      return 0x1C;
    case 27:
      return 0x01;
    case 8:
      return 0x0E;
    case 9:
      return 0x0F;
    case ' ':
      return 0x39;
    case '\\':
    case '|':
      return 0x2B;
    default:
      break;
  }
  // Control codes take their letter's key: 3 becomes c, 0x2E. Codes 8, 9 and 13 were already
  // answered above as keys of their own.
  if (ch >= 1 && ch <= 26) return ScanCodeFor(static_cast<uint8_t>('a' + ch - 1));
  for (const Row& r : kRows) {
    auto at = r.plain.find(static_cast<char>(ch));
    if (at == std::string_view::npos) at = r.shifted.find(static_cast<char>(ch));
    if (at != std::string_view::npos) return static_cast<uint8_t>(r.first + at);
  }
  return 0;
}

// Only the character changes case; the scan code stays, since the physical key is the same.
void Keyboard::Press(KeyStroke key) {
  if ((flags_ & kbflag::kCapsLock) != 0) {
    if (key.ch >= 'a' && key.ch <= 'z') {
      key.ch = static_cast<uint8_t>(key.ch - 'a' + 'A');
    } else if (key.ch >= 'A' && key.ch <= 'Z') {
      key.ch = static_cast<uint8_t>(key.ch - 'A' + 'a');
    }
  }
  if (buffer_.size() < kCapacity) buffer_.push_back(key);
}

void Keyboard::PressBreak() {
  // Emptied first, so the zero key finds room even when the buffer was full.
  buffer_.clear();
  buffer_.push_back({0, 0});
  break_pending_ = true;
}

// The buffer must not be empty; check HasKey first.
KeyStroke Keyboard::Pop() {
  const KeyStroke k = buffer_.front();
  buffer_.pop_front();
  return k;
}

}  // namespace pc
