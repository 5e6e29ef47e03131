#include "host/color_mode.h"

#include <cstdlib>

namespace host {
namespace {

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string_view() : std::string_view(v);
}

}  // namespace

ColorMode ChooseColorMode(const ColorEnv& env) {
  const bool linux_console = env.term == "linux" || env.term.starts_with("linux-");
  if (env.qm_palette != "0") {
    if (linux_console) return ColorMode::kPaletteLinux;
    if (env.qm_palette == "1") return ColorMode::kPaletteOsc;
  }
  if (env.colorterm == "truecolor" || env.colorterm == "24bit" || env.term.ends_with("-direct")) {
    return ColorMode::kTrueColor;
  }
  return ColorMode::k256;
}

ColorMode ChooseColorModeFromEnvironment() {
  return ChooseColorMode({Env("TERM"), Env("COLORTERM"), Env("QM_PALETTE")});
}

std::string_view ColorModeName(ColorMode m) {
  switch (m) {
    case ColorMode::kTrueColor:
      return "truecolor";
    case ColorMode::k256:
      return "256";
    case ColorMode::kPaletteLinux:
      return "palette-linux";
    case ColorMode::kPaletteOsc:
      return "palette-osc";
  }
  return "?";
}

}  // namespace host
