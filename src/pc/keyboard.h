#pragma once
// The BIOS keyboard: the type-ahead buffer of (character, scan code) pairs,
// the flag byte at 0040:0017 with its lock lamps, and the Ctrl-Break flag.
#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

struct KeyStroke {
  uint8_t ch = 0;    // character code; 0 for an extended key
  uint8_t scan = 0;  // scan code
  bool operator==(const KeyStroke&) const = default;
};

// The scan code a US keyboard sends with an ordinary character (0 when none).
uint8_t ScanCodeFor(uint8_t ch);

namespace kbflag {
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kScrollLock = 0x10;
inline constexpr uint8_t kNumLock = 0x20;
inline constexpr uint8_t kCapsLock = 0x40;
inline constexpr uint8_t kInsert = 0x80;
inline constexpr uint8_t kLockBits = kScrollLock | kNumLock | kCapsLock;
}  // namespace kbflag

class Keyboard {
 public:
  // A real BIOS keeps 15 keys; ours keeps enough that a pasted line is never cut.
  static constexpr std::size_t kCapacity = 4096;

  // A key press as the keyboard interrupt sees it. Letters are case-inverted
  // while Caps Lock is on, as the BIOS does. A full buffer drops the key.
  void Press(KeyStroke key);
  // Ctrl-Break: the BIOS empties the buffer, stores a zero key and notes the break.
  void PressBreak();
  // A lock key: toggles its bit of the flag byte (the key itself is never stored).
  void ToggleLock(uint8_t lock_bit) { flags_ ^= lock_bit; }

  bool HasKey() const { return !buffer_.empty(); }
  KeyStroke Peek() const { return buffer_.front(); }
  KeyStroke Pop();
  void Clear() { buffer_.clear(); }
  std::size_t Count() const { return buffer_.size(); }

  uint8_t Flags() const { return flags_; }
  void SetFlags(uint8_t f) { flags_ = f; }

  // The lamps follow the flag byte's lock bits whenever the keyboard service runs.
  void RunService() { lamps_ = flags_ & kbflag::kLockBits; }
  uint8_t Lamps() const { return lamps_; }

  bool BreakPending() const { return break_pending_; }
  void ClearBreak() { break_pending_ = false; }

 private:
  std::deque<KeyStroke> buffer_;
  uint8_t flags_ = 0;
  uint8_t lamps_ = 0;
  bool break_pending_ = false;
};

}  // namespace pc
