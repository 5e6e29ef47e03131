#pragma once
// The program from start-up to its end, as a front end runs it.
#include <string>
#include <vector>

#include "core/run_options.h"
#include "pc/machine.h"
#include "pc/mod_kit.h"

namespace qm {

// Runs the program on the machine; returns the exit code.
int RunProgram(pc::Machine& machine, pc::MusicPlayer& player, std::vector<std::string> args,
               const RunOptions& options = {});

}  // namespace qm
