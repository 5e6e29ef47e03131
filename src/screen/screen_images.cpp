#include "screen/screen_images.h"

#include <algorithm>

#include "core/console.h"

namespace qm {

void ShowScreen(Console& con, const ScreenImage& image) {
  auto& cells = con.machine().cells.Bytes();
  std::copy(image.begin() + 6, image.end(), cells.begin());
  con.machine().cells.SetBlink(true);
}

void ShowScreen(Console& con, const kit::Picture& picture) {
  auto& cells = con.machine().cells.Bytes();
  std::copy(picture.cells.begin(), picture.cells.end(), cells.begin());
  // A picture drawn with iCE colours is shown as it was drawn: the display's
  // blink is switched off for it, and on again for one without.
  con.machine().cells.SetBlink(!picture.ice_colors);
}

}  // namespace qm
