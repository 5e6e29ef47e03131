/*
 * Picks how colours are sent from environment variables and, where given, the terminal's own
 * answers. Palette modes are settled first; what remains falls through to the choice between
 * 24-bit and 256 colours.
 */
#include "host/color_mode.h"

#include <cstdlib>

namespace host {
namespace {

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one look the same to the callers.
  return v == nullptr ? std::string_view() : std::string_view(v);
}

bool LinuxConsole(const ColorEnv& env) {
  return env.term == "linux" || env.term.starts_with("linux-");
}

bool EnvironmentSaysTrueColor(const ColorEnv& env) {
  return env.colorterm == "truecolor" || env.colorterm == "24bit" || env.term.ends_with("-direct");
}

bool KnownQmColor(std::string_view v) {
  return v == "24bit" || v == "256" || v == "16";
}

}  // namespace

ColorMode ChooseColorMode(const ColorEnv& env, const TermAnswers* answers) {
  if (env.qm_color == "16") {
    return LinuxConsole(env) ? ColorMode::kPaletteLinux : ColorMode::kPaletteOsc;
  }
  // A recognised QM_COLOR outranks QM_PALETTE: 256 with QM_PALETTE=1 gives 256 colours. An
  // unrecognised value counts as unset, and QM_PALETTE=0 keeps even the Linux console out of
  // palette mode here.
  if (!KnownQmColor(env.qm_color) && env.qm_palette != "0") {
    if (LinuxConsole(env)) return ColorMode::kPaletteLinux;
    if (env.qm_palette == "1") return ColorMode::kPaletteOsc;
  }
  return ExplicitColorMode(env, answers);
}

ColorMode ExplicitColorMode(const ColorEnv& env, const TermAnswers* answers) {
  if (env.qm_color == "24bit") return ColorMode::kTrueColor;
  if (env.qm_color == "256") return ColorMode::k256;
  if (EnvironmentSaysTrueColor(env)) return ColorMode::kTrueColor;
  // Null answers are allowed and leave the decision to the environment, with 256 colours as the
  // fallback.
  if (answers != nullptr && AnswersSayTrueColor(*answers)) return ColorMode::kTrueColor;
  return ColorMode::k256;
}

bool EnvironmentDecidesColor(const ColorEnv& env) {
  return KnownQmColor(env.qm_color) || LinuxConsole(env) || EnvironmentSaysTrueColor(env);
}

ColorEnv ColorEnvironment() {
  return {Env("TERM"), Env("COLORTERM"), Env("QM_PALETTE"), Env("QM_COLOR")};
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
