#pragma once
// The five stored pictures: a six-byte header (80, 25, 4000, little-endian)
// and 4000 bytes of (character, attribute) cells.
#include <array>
#include <cstdint>

namespace qm {

inline constexpr int kScreenImageBytes = 4006;
using ScreenImage = std::array<uint8_t, kScreenImageBytes>;

const ScreenImage& MenuScreen();
const ScreenImage& FormScreen();
const ScreenImage& ScriptorScreen();
const ScreenImage& TitleScreen();
const ScreenImage& FarewellScreen();

}  // namespace qm
