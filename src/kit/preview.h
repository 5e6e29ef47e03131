#pragma once
// What `qmkit show` draws: every picture of a kit, the menu with each entry
// chosen and its marquee scrolled in, and each form page by page with its
// labels drawn and its fields marked where the answers go, as the program
// would leave them.
#include <string>
#include <vector>

#include "kit/kit.h"

namespace kit {

struct Screen {
  std::string caption;
  Picture picture;
};

std::vector<Screen> PreviewScreens(const Kit& kit);

}  // namespace kit
