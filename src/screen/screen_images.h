#pragma once
// The stored pictures put on the screen whole.
#include "assets/pictures.h"

namespace qm {

class Console;

void ShowScreen(Console& con, const ScreenImage& image);

}  // namespace qm
