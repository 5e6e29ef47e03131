#pragma once
// Bytes typed by a BBS caller turned into BIOS keys, through the terminal's
// own key decoder: CR, CR LF, CR NUL and a lone LF are one Enter; 8 and 127 are
// Backspace; the arrows as ANSI-BBS, VT100 and xterm terminals send them, and
// the rest of the PC keys as the local terminal knows them. A caller's Ctrl-Backslash
// and lock keys are the caller's own business and reach no one.
#include <cstdint>
#include <vector>

#include "host/key_decoder.h"
#include "pc/keyboard.h"

namespace door {

class DoorKeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence: longer than on a
  // local terminal, since a network line may split a sequence in two.
  static constexpr int64_t kEscapeTimeoutNs = 50'000'000;

  // utf8: bytes from 0x80 up are UTF-8; otherwise each is a CP437 character.
  explicit DoorKeyDecoder(bool utf8 = false) : decoder_(kEscapeTimeoutNs), utf8_(utf8) {}
  void SetUtf8(bool utf8) { utf8_ = utf8; }

  // Both return whether the caller typed a key (one for the program, or the
  // caller's own Ctrl-Backslash or lock key); a NUL or a terminal's report is none.
  bool Feed(const uint8_t* data, std::size_t n, int64_t now_ns, std::vector<pc::KeyStroke>& out);
  // A lone Esc that has waited long enough becomes the Esc key.
  bool Expire(int64_t now_ns, std::vector<pc::KeyStroke>& out);
  // When Expire next has something to do; -1 when nothing waits.
  int64_t Deadline() const { return decoder_.EscapeDeadline(); }

 private:
  bool Emit(std::vector<pc::KeyStroke>& out);

  host::KeyDecoder decoder_;
  std::vector<host::KeyEvent> events_;
  bool utf8_;
  bool after_cr_ = false;
};

}  // namespace door
