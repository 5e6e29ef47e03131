#pragma once
// One run of the application generator on one machine: the context every
// room of the program is handed.
#include <string>
#include <vector>

#include "core/console.h"
#include "core/program_state.h"
#include "kit/builtin_kit.h"
#include "kit/kit.h"
#include "pc/machine.h"
#include "pc/mod_kit.h"

namespace qm {

using MusicPlayer = pc::MusicPlayer;
using NoMusicPlayer = pc::NoMusicPlayer;

struct Program {
  Program(pc::Machine& machine, MusicPlayer& player, std::vector<std::string> arguments,
          const kit::Kit& generator = kit::BuiltinKit())
      : con(machine), music(player), args(std::move(arguments)), kit(generator) {
    state.AnswerFile.UseFiles(machine.files());
  }

  Console con;  // also the one way to the PC itself: con.machine()
  PaletteFader palette;
  SbProbe probe;
  MusicPlayer& music;
  std::vector<std::string> args;  // the command-line words, without the program name
  // Whose generator this is: its pictures, logo, music, menu and forms.
  const kit::Kit& kit;
  ProgramState state;
};

}  // namespace qm
