#include "screen/screen_images.h"

#include <algorithm>

#include "core/console.h"

namespace qm {

void ShowScreen(Console& con, const ScreenImage& image) {
  auto& cells = con.machine().cells.Bytes();
  std::copy(image.begin() + 6, image.end(), cells.begin());
}

void ShowScreen(Console& con, const kit::Picture& picture) {
  auto& cells = con.machine().cells.Bytes();
  std::copy(picture.cells.begin(), picture.cells.end(), cells.begin());
}

}  // namespace qm
