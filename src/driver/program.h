#pragma once
// One run of the application generator on one machine.
#include <functional>
#include <string>
#include <vector>

#include "driver/answer_report.h"
#include "driver/program_state.h"
#include "pc/machine.h"
#include "screen/console.h"
#include "screen/palette_fades.h"
#include "sound/music_player.h"
#include "sound/sb_probe.h"

namespace qm {

struct Program {
  Program(pc::Machine& machine, MusicPlayer& player, std::vector<std::string> arguments)
      : con(machine), music(player), args(std::move(arguments)) {
    state.AnswerFile.UseFiles(machine.files());
  }

  Console con;  // also the one way to the PC itself: con.machine()
  PaletteFader palette;
  SbProbe probe;
  MusicPlayer& music;
  std::vector<std::string> args;  // the command-line words, without the program name
  ProgramState state;
};

// How a front end wants the answer files kept (the defaults are the program's own).
struct RunOptions {
  bool rename_answer_files_into_place = false;
  // With the above: an existing answer file is never replaced; a new one
  // takes the first free numbered name (QM_DIST-2.APP, ...).
  bool never_replace_answer_files = false;
  // Without renaming into place: the answer file a form is about to replace
  // is kept as NAME.BAK (see AppWriter::SetKeepReplaced).
  bool keep_replaced_answer_files = false;
  // When set, receives what became of every answer file of the run, in order.
  std::vector<AnswerReport>* answer_reports = nullptr;
  // Asked as the run ends: true when the front end cut it short (a door's
  // caller who sat idle or ran out of time, still on the line), so that it
  // ends on the farewell screen after all, with exit code 0.
  std::function<bool()> cut_short;
};

// Runs the program from start-up to its end; returns the exit code.
int RunProgram(pc::Machine& machine, MusicPlayer& player, std::vector<std::string> args,
               const RunOptions& options = {});

void ShowMenuScreen(Program& p);
void ResetSelection(Program& p);
void Pause(Program& p, uint16_t ms);

}  // namespace qm
