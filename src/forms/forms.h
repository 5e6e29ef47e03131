#pragma once
// A form: its questions on the form screen, its answers into its file.
#include "core/app_kind.h"

namespace qm {

struct Program;

// Runs the whole form of one application type and writes its answer file.
void RunForm(Program& p, AppKind kind);

}  // namespace qm
