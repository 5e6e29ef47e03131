#include "support/test_machine.h"

#include "pc/cp437.h"

namespace qmtest {

std::string TestMachine::RowText(int row, int first, int last) const {
  std::string s;
  for (int x = first; x <= last; ++x) s += static_cast<char>(machine.cells.Char(x, row));
  return s;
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
