#pragma once
// A form: its questions on the form screen, its answers into its file.
#include <cstddef>

#include "core/app_kind.h"

namespace qm {

struct Program;

// Runs the whole form of the run's application type `type` (its place in the
// kit's menu) and writes its answer file.
void RunForm(Program& p, std::size_t type);
// The same for one of the built-in generator's seven.
inline void RunForm(Program& p, AppKind kind) {
  RunForm(p, static_cast<std::size_t>(kind));
}

}  // namespace qm
