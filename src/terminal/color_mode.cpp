#include "terminal/color_mode.h"

#include <cstdlib>

namespace term {
namespace {

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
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

host::OutputMode ChooseColorMode(const ColorEnv& env, const TermAnswers* answers) {
  if (env.qm_color == "16") {
    return LinuxConsole(env) ? host::OutputMode::kPaletteLinux : host::OutputMode::kPaletteOsc;
  }
  if (!KnownQmColor(env.qm_color) && env.qm_palette != "0") {
    if (LinuxConsole(env)) return host::OutputMode::kPaletteLinux;
    if (env.qm_palette == "1") return host::OutputMode::kPaletteOsc;
  }
  return ExplicitColorMode(env, answers);
}

host::OutputMode ExplicitColorMode(const ColorEnv& env, const TermAnswers* answers) {
  if (env.qm_color == "24bit") return host::OutputMode::kTrueColor;
  if (env.qm_color == "256") return host::OutputMode::k256;
  if (EnvironmentSaysTrueColor(env)) return host::OutputMode::kTrueColor;
  if (answers != nullptr && AnswersSayTrueColor(*answers)) return host::OutputMode::kTrueColor;
  return host::OutputMode::k256;
}

bool EnvironmentDecidesColor(const ColorEnv& env) {
  return KnownQmColor(env.qm_color) || LinuxConsole(env) || EnvironmentSaysTrueColor(env);
}

ColorEnv ColorEnvironment() {
  return {Env("TERM"), Env("COLORTERM"), Env("QM_PALETTE"), Env("QM_COLOR")};
}

}  // namespace term
