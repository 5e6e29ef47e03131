#pragma once
// The checks of a kit that look at more than one value: a form's steps on
// the screen, the answer files' names, the menu picture against the titles.
#include <string>
#include <string_view>
#include <vector>

#include "kit/kit.h"
#include "kit/problems.h"

namespace kit {

// A form's steps with the place in kit.toml each was written at.
struct StepList {
  std::vector<Step> steps;
  std::vector<Place> places;
};

// A form needs a field, and what it draws must stay on the screen: a label
// within its row, an answer off row 25 (a line end there scrolls the whole
// screen up). An answer that can wrap onto the next row is only a warning:
// the built-in forms have some.
bool CheckForm(const StepList& list, const Place& steps_at, Problems& problems);

// Whether row 11 + k of the menu picture reads as the k-th title (a warning
// when not: the menu writes a title only as the highlight passes it).
bool MenuRowShows(const Picture& menu, int k, std::string_view title);

}  // namespace kit
