#pragma once
// The program's own start routine for the background music, played by the
// MOD player it reaches through four operations (the machine's kit,
// pc/mod_kit.h).
#include <string>

namespace qm {

struct Program;

void StartMusic(Program& p, const std::string& file_name);

}  // namespace qm
