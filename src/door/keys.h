#pragma once
// Bytes typed by a BBS caller turned into BIOS keys, through the terminal's
// own key decoder: CR, CR LF, CR NUL and a lone LF are one Enter; 8 and 127 are
// Backspace; the arrows as ANSI-BBS, VT100 and xterm terminals send them, and
// the rest of the PC keys as the local terminal knows them. A caller's Ctrl-Backslash
// and lock keys are the caller's own business and reach no one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_decoder.h"
#include "pc/keyboard.h"

namespace door {

class DoorKeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence: longer than on a
  // local terminal, since a network line may split a sequence in two.
  static constexpr int64_t kEscapeTimeoutNs = 50'000'000;

  // How the caller's bytes from 0x80 up are read.
  enum class Text {
    kCp437,  // each byte a CP437 character
    kUtf8,
    // A BBS that turns the door's CP437 into UTF-8 for a caller whose terminal
    // wants it passes that caller's own UTF-8 on unchanged, and a CP437
    // caller's bytes as they are: a well-formed UTF-8 character is that
    // character, any other byte CP437's. (No CP437 text a caller types forms
    // one: it would take a line-drawing character before an accented letter.)
    kUtf8OrCp437,
  };
  explicit DoorKeyDecoder(Text text = Text::kCp437) : decoder_(kEscapeTimeoutNs), text_(text) {}
  void SetText(Text text) { text_ = text; }

  // Both return whether the caller typed a key (one for the program, or the
  // caller's own Ctrl-Backslash or lock key); a NUL or a terminal's report is none.
  bool Feed(const uint8_t* data, std::size_t n, int64_t now_ns, std::vector<pc::KeyStroke>& out);
  // A lone Esc that has waited long enough becomes the Esc key.
  bool Expire(int64_t now_ns, std::vector<pc::KeyStroke>& out);
  // When Expire next has something to do; -1 when nothing waits.
  int64_t Deadline() const;

 private:
  bool Emit(std::vector<pc::KeyStroke>& out);
  // The bytes for the terminal's decoder: CP437 turned into UTF-8.
  void Translate(std::string_view data, int64_t now_ns, std::string& bytes);

  // The start of a UTF-8 character the read ended in (kUtf8OrCp437), held
  // for the rest until a lone Esc would have waited; then it is CP437.
  std::string held_;
  int64_t held_until_ns_ = -1;

  host::KeyDecoder decoder_;
  std::vector<host::KeyEvent> events_;
  Text text_;
  bool after_cr_ = false;
};

}  // namespace door
