#pragma once
// Terminal input bytes to PC keyboard events. A pure byte-stream decoder: no
// time, no tty. The caller feeds bytes as they arrive and, when the decoder
// says it is holding a lone Esc, calls Timeout() once no more bytes came for
// kEscapeTimeoutNs, which turns that Esc into the Esc key.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct KeyEvent {
  enum class Kind : uint8_t {
    kKey,    // a key for the BIOS buffer: ch, scan
    kBreak,  // Ctrl-Break
    kLock,   // a lock key: toggles lock_bit of the flag byte
  };
  Kind kind = Kind::kKey;
  uint8_t ch = 0;    // character code; 0 for an extended key
  uint8_t scan = 0;  // PC scan code
  uint8_t lock_bit = 0;
  bool operator==(const KeyEvent&) const = default;

  static KeyEvent Key(uint8_t ch, uint8_t scan) { return {Kind::kKey, ch, scan, 0}; }
  static KeyEvent Extended(uint8_t scan) { return {Kind::kKey, 0, scan, 0}; }
  static KeyEvent Break() { return {Kind::kBreak, 0, 0, 0}; }
  static KeyEvent Lock(uint8_t bit) { return {Kind::kLock, 0, 0, bit}; }
};

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence. Terminals send a
  // sequence in one write, so anything after this is a key of its own.
  static constexpr int64_t kEscapeTimeoutNs = 25'000'000;

  // escape_timeout_ns: the wait of Expire (a network line may split a
  // sequence in two, so a door waits longer than a local terminal).
  explicit KeyDecoder(int64_t escape_timeout_ns = kEscapeTimeoutNs)
      : escape_timeout_ns_(escape_timeout_ns) {}
  // A sequence longer than this is not a key; it is dropped.
  static constexpr std::size_t kMaxSequence = 64;
  // Control strings (OSC, DCS, ...) are skipped up to this length.
  static constexpr std::size_t kMaxControlString = 4096;

  void Feed(std::string_view bytes, std::vector<KeyEvent>& out);
  // True while a lone Esc is held, waiting to see whether a sequence follows.
  bool WantsTimeout() const { return !in_paste_ && Rest() == "\x1b"; }
  // No more bytes came in time: a held lone Esc is the Esc key.
  void Timeout(std::vector<KeyEvent>& out);

  // The same on a clock: bytes that arrived at now_ns, and a held lone Esc
  // that becomes the Esc key once the escape timeout has passed since the
  // bytes that left it (Expire returns whether it did).
  void Feed(std::string_view bytes, int64_t now_ns, std::vector<KeyEvent>& out);
  bool Expire(int64_t now_ns, std::vector<KeyEvent>& out);
  // When Expire next has something to do; -1 when nothing waits.
  int64_t EscapeDeadline() const { return WantsTimeout() ? fed_ns_ + escape_timeout_ns_ : -1; }
  // Bytes held as the start of something not yet complete.
  std::size_t Held() const { return buffer_.size() - at_; }

 private:
  enum class Need { kMore, kDone };
  // Each takes bytes from the front of Rest() and either consumes a complete
  // unit (emitting what it means) or reports that more bytes are needed.
  Need Step(std::vector<KeyEvent>& out);
  Need StepEscape(std::vector<KeyEvent>& out);
  Need StepCsi(std::vector<KeyEvent>& out);
  Need StepSs3(std::vector<KeyEvent>& out);
  Need StepControlString();
  Need StepUtf8(std::vector<KeyEvent>& out);
  Need StepPaste(std::vector<KeyEvent>& out);
  std::string_view Rest() const { return std::string_view(buffer_).substr(at_); }
  void Consume(std::size_t n) { at_ += n; }
  void Drop() { at_ = buffer_.size(); }

  int64_t escape_timeout_ns_;
  int64_t fed_ns_ = 0;  // when the last bytes came
  std::string buffer_;
  std::size_t at_ = 0;  // buffer_ before this index is consumed
  bool in_paste_ = false;
  bool paste_after_cr_ = false;
};

// Handy for tests and tools: all events of a byte string, with a timeout at
// the end (so a trailing Esc counts as the Esc key).
std::vector<KeyEvent> DecodeAll(std::string_view bytes);

}  // namespace host
