#include "pc/keyboard.h"

namespace pc {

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
  buffer_.clear();
  buffer_.push_back({0, 0});
  break_pending_ = true;
}

KeyStroke Keyboard::Pop() {
  const KeyStroke k = buffer_.front();
  buffer_.pop_front();
  return k;
}

}  // namespace pc
