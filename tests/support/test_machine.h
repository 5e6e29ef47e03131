#pragma once
// The program on a headless machine, as every test, benchmark and fuzz
// target runs it: one routine of the program at a time on `program`, or the
// whole program from start-up with Run(), the keys scripted on `backend`.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/program.h"
#include "driver/program.h"
#include "pc/sound_blaster.h"
#include "support/headless.h"
#include "support/recording_player.h"
#include "support/sound_cards.h"

namespace qmtest {

// The disk, in the current directory: where a test machine keeps its
// answer files when the test asks for them on disk.
pc::FileService& Disk();

// The headless machine with what the tests add to it: a bound on machine
// time (a run that goes past it has hung) and the moment the script was used up.
class TestBackend : public qmtest::HeadlessBackend {
 public:
  // Exit code of a run stopped at the time limit.
  static constexpr int kHung = -2;

  // Its answer files in the current directory (Disk()) or in its memory.
  explicit TestBackend(bool files_on_disk = false);

  // The run stops with kHung once the program sleeps past this machine time.
  void SetTimeLimit(int64_t ns) { time_limit_ns_ = ns; }
  // The machine time at which the last item of the script had been handed
  // out (seen at the next sleep or look at the keyboard); -1 until then.
  int64_t ScriptDoneNs() const { return script_done_ns_; }

  void SleepUntil(int64_t deadline_ns) override;
  void PollInput() override;

 private:
  void NoteScriptDone();

  int64_t time_limit_ns_ = std::numeric_limits<int64_t>::max();
  int64_t script_done_ns_ = -1;
};

// What a test machine has besides the PC itself.
struct MachineSetup {
  // Sound cards in its slots (more can be plugged in later with slots.Plug).
  std::vector<pc::SoundBlasterDsp::Config> cards{};
  // What the player answers every PlayModule with: by default it has
  // nowhere to play, like a machine without sound.
  uint16_t music = qm::MusicPlayer::kCannotLoad;
  // The answer files in the current directory (Disk()) rather than in the
  // machine's memory (backend.FilesInMemory()).
  bool files_on_disk = false;
};

// A fresh machine for one test. Run() starts the whole program afresh, with
// a Program of its own as a front end does; `program` is for calling one
// routine at a time.
struct TestMachine {
  explicit TestMachine(const MachineSetup& setup = {});

  TestBackend backend;
  pc::Machine machine{backend};
  // The card slots, with a log of every access the program makes to them
  // and to the interrupt controller.
  CardSlots slots{machine};
  RecordingPlayer player;
  qm::Program program{machine, player, {}};

  // The whole program from start-up to its end with this command line;
  // returns its exit code.
  int Run(std::vector<std::string> args, const qm::RunOptions& options = {});

  // The bytes of a file the machine keeps in its memory; empty when there is none.
  std::string FileInMemory(const std::string& name) const;

  qm::Console& con() { return program.con; }
  pc::TextCells& cells() { return machine.cells; }
  // The characters of one row, columns first..last.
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

// Empty when rows first..last of the two screens hold the same characters
// and attributes; otherwise a description of the first cell that differs.
std::string CompareRows(const pc::TextCells& got, const pc::TextCells& want, int first = 1,
                        int last = pc::kRows);

// CP437 bytes for text written with its Unicode glyphs.
std::string Cp437(std::u32string_view text);

}  // namespace qmtest
