#include "support/test_machine.h"

#include "host/disk_files.h"
#include "pc/cp437.h"

namespace qmtest {

pc::FileService& Disk() {
  static host::DiskFiles disk;
  return disk;
}

std::string TestMachine::RowText(int row, int first, int last) const {
  std::string s;
  for (int x = first; x <= last; ++x) s += static_cast<char>(machine.cells.Char(x, row));
  return s;
}

std::string WholeProgram::RowText(int row, int first, int last) const {
  std::string s;
  for (int x = first; x <= last; ++x) s += static_cast<char>(machine.cells.Char(x, row));
  return s;
}

std::string CheckRuns(const pc::TextCells& cells, const std::vector<CellRun>& runs) {
  for (const CellRun& r : runs) {
    const std::string bytes = Cp437(r.text);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const int x = r.x + static_cast<int>(i);
      const uint8_t ch = cells.Char(x, r.y), attr = cells.Attr(x, r.y);
      if (ch != static_cast<uint8_t>(bytes[i]) || attr != r.attr) {
        return "cell (" + std::to_string(x) + "," + std::to_string(r.y) + "): got char " +
               std::to_string(ch) + " attr " + std::to_string(attr) + ", want char " +
               std::to_string(static_cast<uint8_t>(bytes[i])) + " attr " + std::to_string(r.attr);
      }
    }
  }
  return {};
}

std::string Cp437(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    const int b = c < 0x20 ? static_cast<int>(c) : pc::UnicodeToCp437(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

}  // namespace qmtest
