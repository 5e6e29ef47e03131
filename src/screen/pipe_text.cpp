/*
 * Turns text with inline colour codes into console calls, one character at a time, and holds small
 * helpers for placed, coloured and hexadecimal text. A colour set by a code stays in force after
 * the text ends.
 */
#include "screen/pipe_text.h"

namespace qm {
namespace {

constexpr std::string_view kPipeCodes = "bgcrmywDBGCRMYW";
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

}  // namespace

// Position plus one: 'b' is 1 and 'W' is 15, so no letter gives 0.
int PipeColorCode(uint8_t letter) {
  const auto at = kPipeCodes.find(static_cast<char>(letter));
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

void WritePiped(Console& con, std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<uint8_t>(text[i++]);
    if (c == '|') {
      if (i == n) return;
      const int color = PipeColorCode(static_cast<uint8_t>(text[i]));
      if (color >= 0) {
        con.TextColor(static_cast<uint8_t>(color));
        ++i;
      }
      // The bar is dropped but the unknown letter is not consumed: "|x" prints x, and "||b" still
      // selects colour 1.
      continue;
    }
    if (c == 13) {
      con.WriteLine();
    } else {
      con.WriteChar(c);
    }
  }
}

void WriteAt(Console& con, uint8_t x, uint8_t y, uint8_t color, std::string_view text) {
  con.TextColor(color);
  con.GotoXY(x, y);
  con.Write(text);
  con.WriteLine();
}

void SetColor(Console& con, uint8_t color) {
  con.TextColor(color);
}

void SetColors(Console& con, uint8_t foreground, uint8_t background) {
  con.TextBackground(background);
  con.TextColor(foreground);
}

// Keeps the low digits and pads with zeros: 0x220 gives "220" for 3 digits, "0220" for 4 and "20"
// for 2.
std::string HexStr(uint16_t value, uint8_t digits) {
  std::string result;
  unsigned v = value;
  for (int i = 0; i < digits; ++i) {
    result.insert(result.begin(), kHexDigits[v & 15]);
    v >>= 4;
  }
  return result;
}

}  // namespace qm
