#include "host/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "pc/cp437.h"
#include "pc/keyboard.h"

namespace host {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kEscScan = 0x01;
constexpr uint8_t kEnterScan = 0x1C;
constexpr uint8_t kBackspaceScan = 0x0E;
constexpr uint8_t kTabScan = 0x0F;
constexpr uint8_t kCtrlAt = 0x03;  // Ctrl-@ comes as 0 followed by 3
constexpr uint8_t kShiftTab = 0x0F;
constexpr std::string_view kPasteEnd = "\x1b[201~";

// xterm's modifier parameter, less one: bit 0 Shift, bit 1 Alt, bit 2 Ctrl.
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4;

enum class Nav { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel };

// PC scan codes: plain (and with Shift), with Ctrl, with Alt.
struct Codes {
  uint8_t plain, ctrl, alt;
};
constexpr std::array<Codes, 10> kNavCodes = {{
    {72, 141, 152},  // Up
    {80, 145, 160},  // Down
    {75, 115, 155},  // Left
    {77, 116, 157},  // Right
    {71, 119, 151},  // Home
    {79, 117, 159},  // End
    {73, 132, 153},  // PgUp
    {81, 118, 161},  // PgDn
    {82, 146, 162},  // Ins
    {83, 147, 163},  // Del
}};

uint8_t FunctionKeyCode(int n, int mods) {
  // F1..F10 are 59..68; Shift, Ctrl and Alt add 25, 35 and 45. F11 and F12 sit apart.
  if (n <= 10) {
    const int base = (mods & kModAlt) != 0     ? 104
                     : (mods & kModCtrl) != 0  ? 94
                     : (mods & kModShift) != 0 ? 84
                                               : 59;
    return static_cast<uint8_t>(base + n - 1);
  }
  const int base = (mods & kModAlt) != 0     ? 139
                   : (mods & kModCtrl) != 0  ? 137
                   : (mods & kModShift) != 0 ? 135
                                             : 133;
  return static_cast<uint8_t>(base + n - 11);
}

void EmitNav(Nav key, int mods, std::vector<KeyEvent>& out) {
  const Codes& c = kNavCodes[static_cast<int>(key)];
  const uint8_t scan = (mods & kModAlt) != 0 ? c.alt : (mods & kModCtrl) != 0 ? c.ctrl : c.plain;
  out.push_back(KeyEvent::Extended(scan));
}

// The PC's lock keys are F7 (Num Lock), F8 (Caps Lock) and F9 (Scroll Lock):
// a terminal sends no lock keys of its own, and the program reads no F keys.
void EmitFunction(int n, int mods, std::vector<KeyEvent>& out) {
  if (n < 1 || n > 12) return;
  if (mods == 0 && n >= 7 && n <= 9) {
    static constexpr uint8_t kLocks[] = {pc::kbflag::kNumLock, pc::kbflag::kCapsLock,
                                         pc::kbflag::kScrollLock};
    out.push_back(KeyEvent::Lock(kLocks[n - 7]));
    return;
  }
  out.push_back(KeyEvent::Extended(FunctionKeyCode(n, mods)));
}

// Keys whose sequence ends in a letter: CSI [1;m] X and SS3 X.
void EmitLetterKey(char final, int mods, std::vector<KeyEvent>& out) {
  static constexpr std::string_view kNavFinals = "ABCDHF";
  static constexpr Nav kNavKeys[] = {Nav::kUp,   Nav::kDown, Nav::kRight,
                                     Nav::kLeft, Nav::kHome, Nav::kEnd};
  if (const auto at = kNavFinals.find(final); at != std::string_view::npos) {
    EmitNav(kNavKeys[at], mods, out);
  } else if (final >= 'P' && final <= 'S') {
    EmitFunction(final - 'P' + 1, mods, out);
  }
}

// Keys sent as CSI n [;m] ~ (vt220 style; 1/7 and 4/8 are rxvt's Home and End).
void EmitTildeKey(int code, int mods, std::vector<KeyEvent>& out) {
  struct NavCode {
    int code;
    Nav key;
  };
  static constexpr NavCode kNavCodes[] = {{1, Nav::kHome}, {7, Nav::kHome}, {2, Nav::kIns},
                                          {3, Nav::kDel},  {4, Nav::kEnd},  {8, Nav::kEnd},
                                          {5, Nav::kPgUp}, {6, Nav::kPgDn}};
  static constexpr int kFunctionCodes[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (const NavCode& n : kNavCodes) {
    if (n.code == code) return EmitNav(n.key, mods, out);
  }
  for (int i = 0; i < 12; ++i) {
    if (kFunctionCodes[i] == code) return EmitFunction(i + 1, mods, out);
  }
}

// A single byte below 0x80, as the PC keyboard would give it.
void EmitByte(uint8_t b, std::vector<KeyEvent>& out) {
  switch (b) {
    case 0x00:
      out.push_back(KeyEvent::Extended(kCtrlAt));
      return;
    case 0x1C:
      out.push_back(KeyEvent::Break());
      return;  // Ctrl-\ is our Ctrl-Break
    case 0x08:
    case 0x7F:
      out.push_back(KeyEvent::Key(8, kBackspaceScan));
      return;
    case 0x09:
      out.push_back(KeyEvent::Key(9, kTabScan));
      return;
    case 0x0D:
      out.push_back(KeyEvent::Key(13, kEnterScan));
      return;
    case 0x1B:
      out.push_back(KeyEvent::Key(27, kEscScan));
      return;
    case 0x1D:
      out.push_back(KeyEvent::Key(b, 0x1B));
      return;
    case 0x1E:
      out.push_back(KeyEvent::Key(b, 0x07));
      return;
    case 0x1F:
      out.push_back(KeyEvent::Key(b, 0x0C));
      return;
    default:
      out.push_back(KeyEvent::Key(b, pc::ScanCodeFor(b)));
      return;
  }
}

// Alt with a letter, digit, '-' or '=' has a PC code of its own.
std::optional<uint8_t> AltCode(uint8_t c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return pc::ScanCodeFor(c);
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(120 + c - '1');
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return std::nullopt;
}

// Numbers of a CSI parameter string such as "1;5"; nullopt for private or
// malformed ones (mouse reports, terminal replies).
std::optional<std::array<int, 2>> ParseParams(std::string_view params) {
  std::array<int, 2> v{1, 1};
  int index = 0;
  bool any_digit = false;
  int value = 0;
  for (const char c : params) {
    if (c >= '0' && c <= '9') {
      if (value < 100000) value = value * 10 + (c - '0');
      any_digit = true;
    } else if (c == ';') {
      if (index < 2 && any_digit) v[index] = value;
      ++index;
      value = 0;
      any_digit = false;
    } else {
      return std::nullopt;
    }
  }
  if (index < 2 && any_digit) v[index] = value;
  if (index > 1) return std::nullopt;
  return v;
}

}  // namespace

// The bytes are consumed by moving an index; what is left is moved to the
// front once per feed, so one feed costs time in proportion to its size.
void KeyDecoder::Feed(std::string_view bytes, std::vector<KeyEvent>& out) {
  buffer_.append(bytes);
  while (!Rest().empty() && Step(out) == Need::kDone) {
  }
  buffer_.erase(0, at_);
  at_ = 0;
}

void KeyDecoder::Feed(std::string_view bytes, int64_t now_ns, std::vector<KeyEvent>& out) {
  if (!bytes.empty()) fed_ns_ = now_ns;
  Feed(bytes, out);
}

bool KeyDecoder::Expire(int64_t now_ns, std::vector<KeyEvent>& out) {
  const int64_t deadline = EscapeDeadline();
  if (deadline < 0 || now_ns < deadline) return false;
  Timeout(out);
  return true;
}

void KeyDecoder::Timeout(std::vector<KeyEvent>& out) {
  if (!WantsTimeout()) return;
  Drop();
  EmitByte(kEsc, out);
}

KeyDecoder::Need KeyDecoder::Step(std::vector<KeyEvent>& out) {
  if (in_paste_) return StepPaste(out);
  const auto b = static_cast<uint8_t>(Rest()[0]);
  if (b == kEsc) return StepEscape(out);
  if (b >= 0x80) return StepUtf8(out);
  EmitByte(b, out);
  Consume(1);
  return Need::kDone;
}

KeyDecoder::Need KeyDecoder::StepEscape(std::vector<KeyEvent>& out) {
  if (Rest().size() < 2) return Need::kMore;
  const auto next = static_cast<uint8_t>(Rest()[1]);
  switch (next) {
    case '[':
      return StepCsi(out);
    case 'O':
      return StepSs3(out);
    case ']':
    case '_':
      return StepControlString();
    default:
      break;
  }
  if (const auto alt = AltCode(next)) {
    out.push_back(KeyEvent::Extended(*alt));
    Consume(2);
    return Need::kDone;
  }
  // Esc followed by something that makes no sequence: the Esc key, and the
  // rest is looked at on its own.
  EmitByte(kEsc, out);
  Consume(1);
  return Need::kDone;
}

KeyDecoder::Need KeyDecoder::StepCsi(std::vector<KeyEvent>& out) {
  if (Rest().size() < 3) return Need::kMore;
  if (Rest()[2] == 'M') {  // X10 mouse report: three raw bytes follow
    if (Rest().size() < 6) return Need::kMore;
    Consume(6);
    return Need::kDone;
  }
  if (Rest()[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (Rest().size() < 4) return Need::kMore;
    const char c = Rest()[3];
    if (c >= 'A' && c <= 'E') EmitFunction(c - 'A' + 1, 0, out);
    Consume(4);
    return Need::kDone;
  }
  std::size_t i = 2;
  while (i < Rest().size()) {
    const auto c = static_cast<uint8_t>(Rest()[i]);
    if (c >= 0x20 && c <= 0x3F) {
      ++i;
      continue;
    }
    if (c < 0x40 || c > 0x7E) {  // broken off: drop what came, keep the byte
      Consume(i);
      return Need::kDone;
    }
    break;
  }
  if (i >= Rest().size()) {
    if (Rest().size() > kMaxSequence) Drop();
    return Rest().empty() ? Need::kDone : Need::kMore;
  }
  const char final = Rest()[i];
  const auto params = ParseParams(Rest().substr(2, i - 2));
  Consume(i + 1);
  if (!params) return Need::kDone;
  const int code = (*params)[0];
  const int mods = std::max((*params)[1] - 1, 0);
  if (final == '~') {
    if (code == 200) {
      in_paste_ = true;
      paste_after_cr_ = false;
    } else {
      EmitTildeKey(code, mods, out);
    }
  } else if (final == 'Z') {
    out.push_back(KeyEvent::Extended(kShiftTab));
  } else {
    EmitLetterKey(final, mods, out);
  }
  return Need::kDone;
}

KeyDecoder::Need KeyDecoder::StepSs3(std::vector<KeyEvent>& out) {
  if (Rest().size() < 3) return Need::kMore;
  auto c = static_cast<uint8_t>(Rest()[2]);
  int mods = 0;
  std::size_t length = 3;
  if (c >= '1' && c <= '9') {  // ESC O 5 P: an old way of sending a modifier
    if (Rest().size() < 4) return Need::kMore;
    mods = c - '1';
    c = static_cast<uint8_t>(Rest()[3]);
    length = 4;
  }
  if (c < 0x20 || c >= 0x7F) {  // Alt-O, then something else
    out.push_back(KeyEvent::Extended(*AltCode('o')));
    Consume(2);
    return Need::kDone;
  }
  Consume(length);
  static constexpr std::string_view kKeypad = "*+,-./0123456789";  // ESC O j .. ESC O y
  if (c == 'M') {
    EmitByte(0x0D, out);  // keypad Enter
  } else if (c >= 'j' && c <= 'y') {
    EmitByte(static_cast<uint8_t>(kKeypad[c - 'j']), out);
  } else {
    EmitLetterKey(static_cast<char>(c), mods, out);
  }
  return Need::kDone;
}

// OSC and APC strings (terminal replies) end with BEL or ESC \; a control
// byte cuts one short, as it does in the terminal.
KeyDecoder::Need KeyDecoder::StepControlString() {
  for (std::size_t i = 2; i < Rest().size(); ++i) {
    const auto c = static_cast<uint8_t>(Rest()[i]);
    if (c == 0x07) {
      Consume(i + 1);
      return Need::kDone;
    }
    if (c == kEsc) {
      if (i + 1 >= Rest().size()) return Need::kMore;
      Consume(Rest()[i + 1] == '\\' ? i + 2 : i);
      return Need::kDone;
    }
    if (c < 0x20) {
      Consume(i);
      return Need::kDone;
    }
  }
  if (Rest().size() > kMaxControlString) {
    Drop();
    return Need::kDone;
  }
  return Need::kMore;
}

KeyDecoder::Need KeyDecoder::StepUtf8(std::vector<KeyEvent>& out) {
  const auto lead = static_cast<uint8_t>(Rest()[0]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    Consume(1);  // not a lead byte
    return Need::kDone;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= Rest().size()) return Need::kMore;
    const auto c = static_cast<uint8_t>(Rest()[i]);
    if ((c & 0xC0) != 0x80) {  // cut short: drop it, keep the byte
      Consume(i);
      return Need::kDone;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  Consume(length);
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Need::kDone;
  const int byte = pc::UnicodeToCp437(cp);
  if (byte < 0) return Need::kDone;  // a character code page 437 lacks
  const auto ch = static_cast<uint8_t>(byte);
  out.push_back(KeyEvent::Key(ch, ch < 0x80 ? pc::ScanCodeFor(ch) : 0));
  return Need::kDone;
}

// Pasted text arrives as typed, line ends as Enter; control bytes and
// escape sequences inside it are dropped, and nothing in it is a break.
KeyDecoder::Need KeyDecoder::StepPaste(std::vector<KeyEvent>& out) {
  const auto b = static_cast<uint8_t>(Rest()[0]);
  const bool after_cr = paste_after_cr_;
  paste_after_cr_ = false;
  if (b == kEsc) {
    if (Rest().size() < kPasteEnd.size() && kPasteEnd.starts_with(Rest())) {
      paste_after_cr_ = after_cr;
      return Need::kMore;
    }
    if (Rest().starts_with(kPasteEnd)) {
      in_paste_ = false;
      Consume(kPasteEnd.size());
    } else {
      Consume(1);
    }
    return Need::kDone;
  }
  if (b >= 0x80) return StepUtf8(out);
  Consume(1);
  if (b == 0x0D) {
    EmitByte(b, out);
    paste_after_cr_ = true;
  } else if (b == 0x0A) {
    if (!after_cr) EmitByte(0x0D, out);
  } else if (b == 0x09 || (b >= 0x20 && b < 0x7F)) {
    EmitByte(b, out);
  }
  return Need::kDone;
}

std::vector<KeyEvent> DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.Feed(bytes, out);
  decoder.Timeout(out);
  return out;
}

}  // namespace host
