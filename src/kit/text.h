#pragma once
// The kit's texts are UTF-8 (TOML is, and so are today's editors); the
// program's are code page 437 bytes. Every character must have a CP437 glyph.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct Cp437Result {
  std::optional<std::string> bytes;  // the text in code page 437, when all of it fits
  std::size_t bad_index = 0;         // else: the character (counted from 0) that does not
  std::string why;                   // and what is wrong with it
};

// The glyphs whose bytes the console obeys instead of drawing them (bell,
// backspace, line feed, carriage return); the answer file's line ends are two
// of them.
bool ActsAsControl(uint8_t b);

enum class Glyphs {
  kAny,        // drawn straight into the screen's cells: every glyph is fine
  kNoControls  // written through the console or into the answer file
};

// Control characters are refused (a text of the kit is drawn, never obeyed),
// and so, for kNoControls, are the glyphs whose bytes act as one.
Cp437Result Utf8ToCp437Strict(std::string_view utf8, Glyphs glyphs = Glyphs::kNoControls);

}  // namespace kit
