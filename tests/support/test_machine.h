#pragma once
// A fresh headless machine and program for one test.
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "pc/headless.h"
#include "sound/music_player.h"

namespace qmtest {

// The disk, in the current directory: where the tests' machines keep their answer files.
pc::FileService& Disk();

struct TestMachine {
  pc::HeadlessBackend backend{Disk()};
  pc::Machine machine{backend};
  qm::NoMusicPlayer no_music;
  qm::Program program{machine, no_music, {}};

  qm::Console& con() { return program.con; }
  pc::TextCells& cells() { return machine.cells; }
  // The characters of one row, columns first..last.
  std::string RowText(int row, int first = 1, int last = 80) const;
};

// The whole program on a headless machine: script the keys on `backend`,
// then Run() it from start-up to its end.
struct WholeProgram {
  pc::HeadlessBackend backend{Disk()};
  pc::Machine machine{backend};
  qm::NoMusicPlayer no_music;
  qm::MusicPlayer* player = &no_music;

  int Run(std::vector<std::string> args) {
    return qm::RunProgram(machine, *player, std::move(args));
  }
  std::string RowText(int row, int first = 1, int last = 80) const;
};

// A run of cells expected on screen: text from (x, y) in one attribute.
struct CellRun {
  int x, y;
  std::u32string text;
  uint8_t attr;
};
// Empty when every run matches; otherwise a description of the first mismatch.
std::string CheckRuns(const pc::TextCells& cells, const std::vector<CellRun>& runs);

// CP437 bytes for text written with its Unicode glyphs.
std::string Cp437(std::u32string_view text);

}  // namespace qmtest
