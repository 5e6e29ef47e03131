#pragma once
// How the terminal is told colours: 24-bit, the 256-colour cube, or its own
// 16-colour palette made to follow the DAC (the Linux console's palette
// sequence, or OSC 4 on terminals that take it).
#include <string_view>

namespace host {

enum class ColorMode {
  kTrueColor,
  k256,
  kPaletteLinux,  // ESC ] P n rrggbb, reset with ESC ] R
  kPaletteOsc,    // OSC 4, reset with OSC 104
};

inline bool IsPaletteMode(ColorMode m) {
  return m == ColorMode::kPaletteLinux || m == ColorMode::kPaletteOsc;
}

// The environment the choice looks at; empty for an unset variable.
struct ColorEnv {
  std::string_view term;        // TERM
  std::string_view colorterm;   // COLORTERM
  std::string_view qm_palette;  // QM_PALETTE: "1" palette mode, "0" never
};

// The Linux console (TERM=linux) uses its own palette by default; elsewhere
// QM_PALETTE=1 asks for OSC 4. Otherwise 24-bit colour when COLORTERM says
// truecolor or 24bit (or TERM is a "-direct" entry), and the 256-colour set
// when not.
ColorMode ChooseColorMode(const ColorEnv& env);
ColorMode ChooseColorModeFromEnvironment();
std::string_view ColorModeName(ColorMode m);

}  // namespace host
