#include "screen/marquee.h"

#include "core/program.h"

namespace qm {
namespace {

constexpr uint8_t kFirstLockLamp = 0x10;  // Scroll Lock; Num Lock and Caps Lock follow it

// Lights exactly one lock lamp: the whole flag byte is replaced, so the shift,
// control, alt and insert states go out with the other two lamps.
void ChaseLeds(Program& p) {
  p.con.SetKeyboardFlags(static_cast<uint8_t>(kFirstLockLamp << p.state.LedIndex));
  p.state.LedIndex = static_cast<uint8_t>((p.state.LedIndex + 1) % 3);
}

// Moves the window's cells one column left, each with its own attribute.
void ShiftLeft(pc::TextCells& cells, int row, int left, int right) {
  for (int c = left; c < right; ++c) {
    cells.Char(c, row) = cells.Char(c + 1, row);
    cells.Attr(c, row) = cells.Attr(c + 1, row);
  }
}

}  // namespace

void Marquee(Program& p, uint8_t Row, uint8_t LeftCol, uint8_t RightCol, uint8_t Attr,
             uint16_t StepDelay, std::string_view Text) {
  pc::TextCells& cells = p.con.machine().cells;
  std::size_t pos = 1;
  do {
    ChaseLeds(p);
    p.con.DosInputStatus();  // brings the lamps in line; a waiting Ctrl-C breaks here
    p.con.DelayThenWaitRetraceStart(StepDelay);
    ShiftLeft(cells, Row, LeftCol, RightCol);
    cells.Char(RightCol, Row) = static_cast<uint8_t>(Text[pos - 1]);
    cells.Attr(RightCol, Row) = Attr;
    pos = pos % Text.size() + 1;
  } while (!p.con.KeyPressed());
}

}  // namespace qm
