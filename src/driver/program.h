#pragma once
// The program from start-up to its end, as a front end runs it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_options.h"
#include "pc/machine.h"
#include "pc/mod_kit.h"

namespace qm {

// Runs the program on the machine; returns the exit code.
int RunProgram(pc::Machine& machine, pc::MusicPlayer& player, std::vector<std::string> args,
               const RunOptions& options = {});

// Whether the program looks for a sound card at this base port when it
// starts: 210 to 280 hex, in steps of 10.
bool CardBaseProbed(uint16_t base);

}  // namespace qm
