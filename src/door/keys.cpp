/*
 * Turns the caller's bytes into key strokes. Feed puts bytes held from the last read before the
 * new ones, Translate makes UTF-8 with one '\r' per Enter, decoder_ turns that into events, and
 * Emit passes on the keys among them. A character cut off at the end of a read waits in held_;
 * Deadline tells when Expire should be called to release it.
 */
#include "door/keys.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "pc/cp437.h"

namespace door {

namespace {

// How many bytes the UTF-8 character a lead byte begins takes; 0 for a byte
// that begins none.
std::size_t Utf8Length(uint8_t lead) {
  // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 up would go past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the whole of tail may be the start of a UTF-8 character that the
// next read completes.
bool StartsAUtf8Character(std::string_view tail) {
  const std::size_t length = Utf8Length(static_cast<uint8_t>(tail[0]));
  // Also refuses a byte that begins no character: its length is 0, and tail is never empty here.
  if (tail.size() >= length) return false;
  for (std::size_t i = 1; i < tail.size(); ++i) {
    if ((static_cast<uint8_t>(tail[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

void DoorKeyDecoder::Translate(std::string_view data, int64_t now_ns, std::string& bytes) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(data[i]);
    // Kept in a member because CR and LF may arrive in separate reads.
    const bool follows_cr = after_cr_;
    after_cr_ = b == '\r';
    if (b == 0 || (b == '\n' && follows_cr)) continue;  // the second half of an Enter
    if (b == '\n') {
      bytes += '\r';
    } else if (b < 0x80 || text_ == Text::kUtf8) {
      bytes += static_cast<char>(b);
    } else if (text_ == Text::kCp437) {
      pc::AppendUtf8(bytes, pc::kCp437ToUnicode[b]);
    } else {
      std::size_t length = 0;
      if (pc::DecodeUtf8(data.substr(i), &length)) {
        bytes.append(data.substr(i, length));
        // The loop's own ++i takes the last step: a three-byte character adds 2 here.
        i += length - 1;
      } else if (now_ns >= 0 && StartsAUtf8Character(data.substr(i))) {
        // A negative now_ns never gets here, so bytes released by Expire are not held again.
        held_.assign(data.substr(i));
        held_until_ns_ = now_ns + kEscapeTimeoutNs;
        return;
      } else {
        // Takes this one byte only; the next is judged afresh, so 0xE9 followed by 'a' gives one
        // CP437 character and then 'a'.
        pc::AppendUtf8(bytes, pc::kCp437ToUnicode[b]);
      }
    }
  }
}

bool DoorKeyDecoder::Feed(const uint8_t* data, std::size_t n, int64_t now_ns,
                          std::vector<pc::KeyStroke>& out) {
  std::string joined;
  std::string_view text(reinterpret_cast<const char*>(data), n);
  if (!held_.empty()) {
    joined = std::move(held_) + std::string(text);
    held_.clear();
    held_until_ns_ = -1;
    // text now points into joined, which therefore has to outlive the Translate call.
    text = joined;
  }
  std::string bytes;
  Translate(text, now_ns, bytes);
  decoder_.Feed(bytes, now_ns, events_);
  return Emit(out);
}

bool DoorKeyDecoder::Expire(int64_t now_ns, std::vector<pc::KeyStroke>& out) {
  bool typed = false;
  if (!held_.empty() && now_ns >= held_until_ns_) {
    const std::string held = std::move(held_);
    held_.clear();
    held_until_ns_ = -1;
    std::string bytes;
    Translate(held, -1, bytes);  // byte by byte as CP437: nothing more came
    decoder_.Feed(bytes, now_ns, events_);
    typed = Emit(out);
  }
  // typed stands last so that the decoder's own timeout is looked at even when held bytes already
  // gave events.
  return (decoder_.Expire(now_ns, events_) && Emit(out)) || typed;
}

int64_t DoorKeyDecoder::Deadline() const {
  const int64_t escape = decoder_.EscapeDeadline();
  // Negative means no deadline, so the two are compared only when both are set; min would
  // otherwise pick -1 and lose the real one.
  if (held_until_ns_ < 0) return escape;
  return escape < 0 ? held_until_ns_ : std::min(escape, held_until_ns_);
}

// True for any event, even one that is no key and adds nothing to out.
bool DoorKeyDecoder::Emit(std::vector<pc::KeyStroke>& out) {
  const bool typed = !events_.empty();
  for (const host::KeyEvent& e : events_) {
    if (e.kind == host::KeyEvent::Kind::kKey) out.push_back({e.ch, e.scan});
  }
  events_.clear();
  return typed;
}

}  // namespace door
