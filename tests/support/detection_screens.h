#pragma once
// The detection screen as it must look once it is done, with a sound card
// found or without one, and a check of a screen against it.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/text_cells.h"

namespace qmtest {

// One row of an expected screen: its text from column 1, and for each cell a
// hex digit for the foreground colour or '.' for a cell nothing wrote (it
// keeps the attribute the screen was cleared in). Rows 1 and 2 are written
// on the background of the start-up attribute, every later row on black.
struct ScreenRow {
  int row;
  std::u32string text;
  std::string colours;
};

// The screen with a card found at `port`, on interrupt line `irq` ("0" when
// the probe found no line).
std::vector<ScreenRow> CardScreen(const std::u32string& port, const std::u32string& irq);
std::vector<ScreenRow> NoCardScreen();

// Empty when every cell of the screen is as the rows say (a cell no row
// writes keeps `start_attr`); otherwise the first cells that differ and how
// many differ in all.
std::string CompareScreen(const pc::TextCells& cells, const std::vector<ScreenRow>& rows,
                          uint8_t start_attr);

}  // namespace qmtest
