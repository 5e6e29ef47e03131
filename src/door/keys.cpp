#include "door/keys.h"

#include <string>

#include "pc/cp437.h"

namespace door {

bool DoorKeyDecoder::Feed(const uint8_t* data, std::size_t n, int64_t now_ns,
                          std::vector<pc::KeyStroke>& out) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    const bool follows_cr = after_cr_;
    after_cr_ = b == '\r';
    if (b == 0 || (b == '\n' && follows_cr)) continue;  // the second half of an Enter
    if (b == '\n') {
      bytes += '\r';
    } else if (b >= 0x80 && !utf8_) {
      pc::AppendUtf8(bytes, pc::kCp437ToUnicode[b]);
    } else {
      bytes += static_cast<char>(b);
    }
  }
  decoder_.Feed(bytes, now_ns, events_);
  return Emit(out);
}

bool DoorKeyDecoder::Expire(int64_t now_ns, std::vector<pc::KeyStroke>& out) {
  return decoder_.Expire(now_ns, events_) && Emit(out);
}

bool DoorKeyDecoder::Emit(std::vector<pc::KeyStroke>& out) {
  const bool typed = !events_.empty();
  for (const host::KeyEvent& e : events_) {
    if (e.kind == host::KeyEvent::Kind::kKey) out.push_back({e.ch, e.scan});
  }
  events_.clear();
  return typed;
}

}  // namespace door
