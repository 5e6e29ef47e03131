#pragma once
// The stored pictures put on the screen whole.
#include "assets/pictures.h"
#include "kit/kit.h"

namespace qm {

class Console;

void ShowScreen(Console& con, const ScreenImage& image);
// A kit's picture, its 4000 cell bytes the same way; the top bit of an
// attribute is a bright background when the picture has iCE colours.
void ShowScreen(Console& con, const kit::Picture& picture);

}  // namespace qm
