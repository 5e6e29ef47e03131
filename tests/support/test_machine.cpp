/*
 * Runs the program on a headless machine and compares the screen it leaves with what a test
 * expects. The backend's two overrides look for the end of the script only after the base class
 * has slept or polled, so its time is taken then. The screen checks stop at the first differing
 * cell and describe it, an empty string meaning a match.
 */
#include "support/test_machine.h"

#include "host/disk_files.h"
#include "pc/cp437.h"

namespace qmtest {

pc::FileService& Disk() {
  static host::DiskFiles disk;
  return disk;
}

TestBackend::TestBackend(bool files_on_disk) {
  if (files_on_disk) UseFiles(Disk());
}

void TestBackend::SleepUntil(int64_t deadline_ns) {
  // Tested before the base class sleeps: a deadline equal to the limit still goes through, a later
  // one throws.
  if (deadline_ns > time_limit_ns_) throw pc::Halt{kHung};
  HeadlessBackend::SleepUntil(deadline_ns);
  NoteScriptDone();
}

void TestBackend::PollInput() {
  HeadlessBackend::PollInput();
  NoteScriptDone();
}

void TestBackend::NoteScriptDone() {
  // The negative start value lets only the first sighting be stored; later calls leave it alone.
  if (script_done_ns_ < 0 && ScriptDone()) script_done_ns_ = NowNs();
}

TestMachine::TestMachine(const MachineSetup& setup)
    : backend(setup.files_on_disk), player(setup.music) {
  for (const pc::SoundBlasterDsp::Config& card : setup.cards) slots.Plug(card);
}

int TestMachine::Run(std::vector<std::string> args, const qm::RunOptions& options) {
  return qm::RunProgram(machine, player, std::move(args), options);
}

std::string TestMachine::FileInMemory(const std::string& name) const {
  const std::string* bytes = backend.FilesInMemory().Find(name);
  return bytes != nullptr ? *bytes : std::string();
}

std::string TestMachine::RowText(int row, int first, int last) const {
  std::string s;
  for (int x = first; x <= last; ++x) s += static_cast<char>(machine.cells.Char(x, row));
  return s;
}

namespace {

std::string Mismatch(int x, int y, int ch, int attr, int want_ch, int want_attr) {
  return "cell (" + std::to_string(x) + "," + std::to_string(y) + "): got char " +
         std::to_string(ch) + " attr " + std::to_string(attr) + ", want char " +
         std::to_string(want_ch) + " attr " + std::to_string(want_attr);
}

}  // namespace

std::string CheckRuns(const pc::TextCells& cells, const std::vector<CellRun>& runs) {
  for (const CellRun& r : runs) {
    const std::string bytes = Cp437(r.text);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Cp437 gives one byte per code point, so the index is also the column offset: a run at x 5
      // has its third byte at column 7.
      const int x = r.x + static_cast<int>(i);
      const uint8_t ch = cells.Char(x, r.y), attr = cells.Attr(x, r.y);
      const uint8_t want = static_cast<uint8_t>(bytes[i]);
      if (ch != want || attr != r.attr) return Mismatch(x, r.y, ch, attr, want, r.attr);
    }
  }
  return {};
}

std::string CompareRows(const pc::TextCells& got, const pc::TextCells& want, int first, int last) {
  for (int y = first; y <= last; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      if (got.Char(x, y) == want.Char(x, y) && got.Attr(x, y) == want.Attr(x, y)) continue;
      return Mismatch(x, y, got.Char(x, y), got.Attr(x, y), want.Char(x, y), want.Attr(x, y));
    }
  }
  return {};
}

std::string Cp437(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    // Codes below 0x20 skip the lookup and keep their value, so 0x1A stays 26; a negative lookup
    // result becomes '?'.
    const int b = c < 0x20 ? static_cast<int>(c) : pc::UnicodeToCp437(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

}  // namespace qmtest
