#pragma once
#include "driver/program_state.h"

namespace qm {

struct Program;

// Runs the whole form of one application type and writes its answer file.
void RunForm(Program& p, AppKind kind);

}  // namespace qm
