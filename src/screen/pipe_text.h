#pragma once
// Pipe-coded colour text: a bar and a letter switch the foreground colour.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/console.h"

namespace qm {

// The colour number a code letter stands for, or -1 when the letter is no code.
int PipeColorCode(uint8_t letter);

void WritePiped(Console& con, std::string_view text);
void WriteAt(Console& con, uint8_t x, uint8_t y, uint8_t color, std::string_view text);
void SetColor(Console& con, uint8_t color);
void SetColors(Console& con, uint8_t foreground, uint8_t background);
std::string HexStr(uint16_t value, uint8_t digits);

}  // namespace qm
