#pragma once
// Bytes typed by a BBS caller turned into BIOS keys: CR, CR LF, CR NUL and a
// lone LF are one Enter; 8 and 127 are Backspace; the arrow, Home, End, Insert,
// Delete and page keys as ANSI-BBS, VT100 and xterm terminals send them.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/keyboard.h"

namespace host {

class DoorKeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr int64_t kEscapeTimeoutNs = 50'000'000;

  // utf8: bytes from 0x80 up are UTF-8 and become CP437; otherwise they are CP437 already.
  explicit DoorKeyDecoder(bool utf8 = false) : utf8_(utf8) {}
  void SetUtf8(bool utf8) { utf8_ = utf8; }

  void Feed(const uint8_t* data, std::size_t n, int64_t now_ns, std::vector<pc::KeyStroke>& out);
  // An Esc (or a cut-off sequence) that has waited long enough becomes keys.
  void Expire(int64_t now_ns, std::vector<pc::KeyStroke>& out);
  // When Expire next has something to do; -1 when nothing waits.
  int64_t Deadline() const;

 private:
  void Decode(std::vector<pc::KeyStroke>& out, bool final);
  std::size_t DecodeEscape(std::size_t i, std::vector<pc::KeyStroke>& out, bool final);
  std::size_t DecodeUtf8(std::size_t i, std::vector<pc::KeyStroke>& out, bool final);

  bool utf8_;
  bool after_cr_ = false;
  std::string pending_;
  int64_t pending_since_ns_ = 0;
};

}  // namespace host
