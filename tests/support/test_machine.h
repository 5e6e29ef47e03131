#pragma once
// A fresh headless machine and program for one test.
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "pc/headless.h"
#include "sound/music_player.h"

namespace qmtest {

struct TestMachine {
  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  qm::NoMusicPlayer no_music;
  qm::Program program{machine, no_music, {}};

  qm::Console& con() { return program.con; }
  pc::TextCells& cells() { return machine.cells; }
  // The characters of one row, columns first..last.
  std::string RowText(int row, int first = 1, int last = 80) const;
};

// The whole program on a headless machine, from start to its end.
struct Run {
  int exit_code = 0;
  pc::TextCells final_cells;
  int64_t end_ns = 0;
};

// Turns "|" separated lines of a hand-written screen into expectations, etc.
std::string Cp437(std::u32string_view text);

}  // namespace qmtest
