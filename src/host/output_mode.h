#pragma once
// How the terminal at the other end is spoken to: its character set and how
// it is told colours. The local terminal and the callers' terminals of today
// take UTF-8 (24-bit, the 256-colour set, or their own 16 colours made to
// follow the DAC); a BBS caller's ANSI-BBS terminal takes CP437 bytes and the
// 16 standard colours (the nearest ones, or its palette through OSC 4).
#include <string_view>

namespace host {

enum class OutputMode {
  kTrueColor,       // UTF-8, 24-bit colours
  k256,             // UTF-8, the 256-colour set
  kPaletteLinux,    // UTF-8, the Linux console's palette: ESC ] P n rrggbb, reset with ESC ] R
  kPaletteOsc,      // UTF-8, the terminal's palette through OSC 4, reset with OSC 104
  kAnsiBbs,         // CP437, the nearest of the 16 standard colours
  kAnsiBbsPalette,  // CP437, the terminal's palette through OSC 4
};

inline bool IsPaletteMode(OutputMode m) {
  return m == OutputMode::kPaletteLinux || m == OutputMode::kPaletteOsc ||
         m == OutputMode::kAnsiBbsPalette;
}

inline bool IsAnsiBbs(OutputMode m) {
  return m == OutputMode::kAnsiBbs || m == OutputMode::kAnsiBbsPalette;
}

// How an ANSI-BBS terminal is to take what not all of them take.
struct AnsiBbsOptions {
  bool ice = true;  // blink means a bright background (iCE colours)
  // The glyphs in the control range (arrows, bullets, card suits) are drawn
  // with printable stand-ins, for BBSes that pass those bytes on as controls
  // or drop them.
  bool safe_glyphs = false;
};

std::string_view OutputModeName(OutputMode m);

}  // namespace host
