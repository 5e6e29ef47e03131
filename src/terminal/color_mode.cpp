#include "terminal/color_mode.h"

#include <cstdlib>

namespace host {
namespace {

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string_view() : std::string_view(v);
}

bool LinuxConsole(const ColorEnv& env) {
  return env.term == "linux" || env.term.starts_with("linux-");
}

// st and rxvt-unicode (since 9.22, older than any Debian still kept) draw
// 24-bit colour but say so nowhere: st answers none of the questions, and
// rxvt-unicode neither reads a colour back nor tells its name.
bool KnownTrueColorTerm(std::string_view term) {
  return term == "st" || term.starts_with("st-") || term.starts_with("rxvt-unicode");
}

bool EnvironmentSaysTrueColor(const ColorEnv& env) {
  return env.colorterm == "truecolor" || env.colorterm == "24bit" ||
         env.term.ends_with("-direct") || KnownTrueColorTerm(env.term);
}

// Terminals that take synchronized output but do not answer DECRQM for it.
bool KnownSilentSyncTerm(std::string_view term) {
  return term == "alacritty" || term.starts_with("alacritty-");
}

bool KnownQmColor(std::string_view v) {
  return v == "24bit" || v == "256" || v == "16";
}

}  // namespace

OutputMode ChooseColorMode(const ColorEnv& env, const TermAnswers* answers) {
  if (env.qm_color == "16") {
    return LinuxConsole(env) ? OutputMode::kPaletteLinux : OutputMode::kPaletteOsc;
  }
  if (!KnownQmColor(env.qm_color) && env.qm_palette != "0") {
    if (LinuxConsole(env)) return OutputMode::kPaletteLinux;
    if (env.qm_palette == "1") return OutputMode::kPaletteOsc;
  }
  const OutputMode mode = ExplicitColorMode(env, answers);
  // A terminal that tells its palette takes palette changes: its own 16
  // colours following the DAC are exact where the 256 are not.
  if (mode == OutputMode::k256 && !KnownQmColor(env.qm_color) && env.qm_palette != "0" &&
      answers != nullptr && answers->palette_reply) {
    return OutputMode::kPaletteOsc;
  }
  return mode;
}

OutputMode ExplicitColorMode(const ColorEnv& env, const TermAnswers* answers) {
  if (env.qm_color == "24bit") return OutputMode::kTrueColor;
  if (env.qm_color == "256") return OutputMode::k256;
  if (EnvironmentSaysTrueColor(env)) return OutputMode::kTrueColor;
  if (answers != nullptr && AnswersSayTrueColor(*answers)) return OutputMode::kTrueColor;
  return OutputMode::k256;
}

bool WorthAskingTerminal(const ColorEnv& env) {
  return !LinuxConsole(env) && !KnownTrueColorTerm(env.term);
}

bool ChooseSyncOutput(const ColorEnv& env, const TermAnswers* answers) {
  if (answers != nullptr && AnswersSaySync(*answers)) return true;
  return KnownSilentSyncTerm(env.term);
}

ColorEnv ColorEnvironment() {
  return {Env("TERM"), Env("COLORTERM"), Env("QM_PALETTE"), Env("QM_COLOR")};
}

}  // namespace host
