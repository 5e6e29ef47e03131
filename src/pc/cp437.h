#pragma once
// Code page 437, the character set of the PC's text modes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

extern const std::array<char32_t, 256> kCp437ToUnicode;

// The CP437 byte that shows this character, or -1 when code page 437 has none.
// Control code points below 0x20 have no glyph of their own here and give -1.
int UnicodeToCp437(char32_t cp);
void AppendUtf8(std::string& out, char32_t cp);
// The character at the front of well-formed UTF-8 and the bytes it takes
// (*length); nothing for a byte that begins none, a sequence cut short, an
// overlong form, a surrogate or a code point past U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t* length);
// Whether all of text is well-formed UTF-8.
bool IsUtf8(std::string_view text);
// Every byte as its glyph.
std::string Cp437ToUtf8(std::string_view bytes);
// Characters CP437 lacks are dropped, or become the stand-in byte when one
// is given; bytes below 0x20 pass through unchanged.
std::string Utf8ToCp437(std::string_view text, int stand_in = -1);

}  // namespace pc
