#pragma once
// Where each label and field of a form lands on the screen: the console's
// cursor followed through the steps as the program moves it (a label leaves
// it behind its text, a field's line end takes it to column 1 of the next
// row, a new page to column 1 of row 19).
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

// The question area a new page clears.
inline constexpr int kAreaLeft = 15, kAreaRight = 67, kAreaTop = 4, kAreaBottom = 18;

struct Placed {
  std::size_t step = 0;  // index into the steps
  int column = 0, row = 0;
  int width = 0;  // the label's length, or the cells a field can fill
  bool field = false;
  bool placed = true;  // false for a field before anything gave it a place
  int page = 0;        // counts the new pages before it
};

// The cells a field can fill: a text field takes one fewer than its limit.
int FieldWidth(const Step& step);

std::vector<Placed> WalkForm(const std::vector<Step>& steps);

}  // namespace kit
