#pragma once
#include <cstdint>
#include <string_view>

namespace qm {

struct Program;

// Scrolls the text right to left through one row, one cell a retrace-timed
// step, chasing the keyboard lamps, until a key is waiting.
void Marquee(Program& p, uint8_t Row, uint8_t LeftCol, uint8_t RightCol, uint8_t Attr,
             uint16_t StepDelay, std::string_view Text);

}  // namespace qm
