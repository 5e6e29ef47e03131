// Stand-in until the music is built.
#include "driver/program.h"
#include "sound/music_player.h"

namespace qm {

void StartMusic(Program&, const std::string&) {}

}  // namespace qm
