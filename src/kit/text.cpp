#include "kit/text.h"

#include <cstdint>
#include <cstdio>

#include "pc/cp437.h"

namespace kit {
namespace {

// The length of a UTF-8 sequence from its first byte, 0 for a byte that
// cannot begin one.
int SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// One code point from the front of the text, or nothing for broken UTF-8.
std::optional<char32_t> DecodeOne(std::string_view s, std::size_t& length) {
  const auto lead = static_cast<uint8_t>(s[0]);
  length = static_cast<std::size_t>(SequenceLength(lead));
  if (length == 0 || length > s.size()) return std::nullopt;
  if (length == 1) return lead;
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<uint8_t>(s[k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

std::string CodePointName(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

}  // namespace

bool ActsAsControl(uint8_t b) {
  return b == 7 || b == 8 || b == 10 || b == 13;
}

Cp437Result Utf8ToCp437Strict(std::string_view utf8, Glyphs glyphs) {
  Cp437Result result;
  std::string bytes;
  for (std::size_t index = 0; !utf8.empty(); ++index) {
    std::size_t length = 1;
    const std::optional<char32_t> cp = DecodeOne(utf8, length);
    if (!cp) {
      result.bad_index = index;
      result.why = "broken UTF-8";
      return result;
    }
    const int b = pc::UnicodeToCp437(*cp);
    if (b < 0 || (glyphs == Glyphs::kNoControls && ActsAsControl(static_cast<uint8_t>(b)))) {
      result.bad_index = index;
      result.why = b >= 0
                       ? "character " + CodePointName(*cp) + " (byte " + std::to_string(b) +
                             ") moves the cursor on the screen and breaks the answer file's lines"
                   : *cp < 0x20 ? "control character " + CodePointName(*cp)
                                : "character " + CodePointName(*cp) + " is not in code page 437";
      return result;
    }
    bytes += static_cast<char>(b);
    utf8.remove_prefix(length);
  }
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace kit
