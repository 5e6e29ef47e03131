#pragma once

namespace qm {

struct Program;

// The animated hardware report shown at start-up.
void RunDetectionScreen(Program& p);

}  // namespace qm
