#pragma once
// The synthesized instruments of the intro tune.
#include "music/mod_writer.h"

namespace music {

// Pitched instruments hold whole cycles of their wave, so their loops are
// seamless; played at C-2 a 32-byte cycle sounds C4 and a 64-byte cycle C3.
inline constexpr int kLeadCycle = 32;
inline constexpr int kBassCycle = 64;
inline constexpr int kChordCycle = 32;
// Drums are made for playing at C-3, 16,574 bytes a second.
inline constexpr double kDrumRate = 7093789.2 / (2 * 214);

Instrument PulseLead();
Instrument SawBass();
Instrument SquareChord();
Instrument Kick();
Instrument Snare();
Instrument ClosedHat();
Instrument OpenHat();

}  // namespace music
