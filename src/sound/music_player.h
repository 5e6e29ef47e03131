#pragma once
// The MOD player the program reaches through four operations (the machine's
// kit, pc/mod_kit.h), and the program's own start routine for the background
// music.
#include <string>

#include "pc/mod_kit.h"

namespace qm {

struct Program;

using MusicPlayer = pc::MusicPlayer;
using NoMusicPlayer = pc::NoMusicPlayer;

void StartMusic(Program& p, const std::string& file_name);

}  // namespace qm
