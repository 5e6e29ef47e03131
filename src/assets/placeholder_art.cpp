// Stand-in art until the pictures are drawn: plain screens with the menu titles.
#include <string_view>

#include "assets/logo.h"
#include "menu/app_menu.h"
#include "screen/screen_images.h"

namespace qm {
namespace {

// Value-initialisation leaves the high bytes of the width and height, img[1] and img[3], at zero.
// 4000 is 0x0FA0, so A0 goes in byte 4 and 0F in byte 5. The loop then fills 2000 cells with
// spaces in attribute 0x0F.
ScreenImage Blank() {
  ScreenImage img{};
  img[0] = 80;
  img[2] = 25;
  img[4] = 4000 & 0xFF;
  img[5] = 4000 >> 8;
  for (int i = 6; i < kScreenImageBytes; i += 2) {
    img[i] = ' ';
    img[i + 1] = 0x0F;
  }
  return img;
}

// Columns and rows count from 1: (34, 12) lands at 6 + (11 * 80 + 33) * 2 = 1832. Nothing is
// clipped or wrapped, so the caller must keep the text inside its row.
void Put(ScreenImage& img, int x, int y, std::string_view text, uint8_t attr) {
  for (char c : text) {
    const int at = 6 + ((y - 1) * 80 + (x - 1)) * 2;
    img[at] = static_cast<uint8_t>(c);
    img[at + 1] = attr;
    ++x;
  }
}

ScreenImage Titled(std::string_view title) {
  ScreenImage img = Blank();
  Put(img, 34, 12, title, 0x0B);
  return img;
}

}  // namespace

const ScreenImage& MenuScreen() {
  static const ScreenImage img = [] {
    ScreenImage m = Blank();
    Put(m, 34, 3, "Quillmarstone", 0x0B);
    Put(m, 30, 5, "Application Generator", 0x0F);
    // The seven titles fill rows 11 to 17 from column 1.
    for (int k = 0; k < 7; ++k) Put(m, 1, 11 + k, MenuTitles[k], 0x0F);
    return m;
  }();
  return img;
}
const ScreenImage& FormScreen() {
  static const ScreenImage img = Blank();
  return img;
}
const ScreenImage& ScriptorScreen() {
  static const ScreenImage img = Titled("Scriptor");
  return img;
}
const ScreenImage& TitleScreen() {
  static const ScreenImage img = Titled("Quillmarstone");
  return img;
}
const ScreenImage& FarewellScreen() {
  static const ScreenImage img = Titled("Farewell");
  return img;
}

const std::array<std::string_view, 17>& LogoLines() {
  static const std::array<std::string_view, 17> lines{};
  return lines;
}

}  // namespace qm
