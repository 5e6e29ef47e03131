/*
 * Maps each output mode to a fixed short name in a switch without a default; a value outside the
 * enumeration falls through to "?".
 */
#include "host/output_mode.h"

namespace host {

std::string_view OutputModeName(OutputMode m) {
  switch (m) {
    case OutputMode::kTrueColor:
      return "truecolor";
    case OutputMode::k256:
      return "256";
    case OutputMode::kPaletteLinux:
      return "palette-linux";
    case OutputMode::kPaletteOsc:
      return "palette-osc";
    case OutputMode::kAnsiBbs:
      return "ansi-bbs";
    case OutputMode::kAnsiBbsPalette:
      return "ansi-bbs-palette";
  }
  return "?";
}

}  // namespace host
