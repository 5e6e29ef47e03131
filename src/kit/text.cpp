/*
 * Converts UTF-8 to code page 437 one character at a time and stops at the first that cannot be
 * used. The result then holds that character's index and a reason, and no bytes.
 */
#include "kit/text.h"

#include <cstdint>
#include <cstdio>

#include "pc/cp437.h"

namespace kit {
namespace {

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
  // The index counts characters while the view shrinks by bytes: after "aé" it is 2, though 3
  // bytes are gone.
  for (std::size_t index = 0; !utf8.empty(); ++index) {
    std::size_t length = 1;
    const std::optional<char32_t> cp = pc::DecodeUtf8(utf8, &length);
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
  // Set only after the last character, so bytes never holds a partial text; empty input gives an
  // empty string, not nullopt.
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace kit
