#pragma once
// Screens come into view and leave it through the VGA DAC, in 64 retrace-timed steps.
#include <cstdint>

#include "core/program_state.h"

namespace qm {

class Console;

void CapturePalette(Console& con, PaletteFader& fader);
void SetPaletteLevel(Console& con, const PaletteFader& fader, uint16_t level);
void SetPaletteBlend(Console& con, const PaletteFader& fader, uint8_t r, uint8_t g, uint8_t b,
                     uint16_t level);
void FadeOut(Console& con, PaletteFader& fader, uint16_t step_delay);
void FadeIn(Console& con, PaletteFader& fader, uint16_t step_delay);
void FlashIn(Console& con, PaletteFader& fader, uint8_t r, uint8_t g, uint8_t b,
             uint16_t step_delay);

}  // namespace qm
