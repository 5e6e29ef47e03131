#pragma once
// "Night Shift": the application generator's own background tune, in
// A minor at 125 beats a minute, four bars to a pattern.
#include <cstdint>
#include <vector>

#include "music/mod_writer.h"

namespace music {

enum TuneChannel : int { kLeadChannel = 0, kBassChannel = 1, kChordChannel = 2, kDrumChannel = 3 };

Module ComposeIntroTune();

// The module file itself, as QM_MUSIC.DAT holds it.
std::vector<uint8_t> IntroTuneFile();

}  // namespace music
