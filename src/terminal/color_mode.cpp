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

// st and rxvt-unicode draw 24-bit colour but say so nowhere: st answers none
// of the questions, and rxvt-unicode neither reads a colour back nor tells
// its name. (rxvt-unicode has it since 9.25, Debian 12's 9.30 among them;
// Debian 11's 9.22 needs QM_COLOR=256.)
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

host::OutputMode ChooseColorMode(const ColorEnv& env, const TermAnswers* answers) {
  if (env.qm_color == "16") {
    return LinuxConsole(env) ? host::OutputMode::kPaletteLinux : host::OutputMode::kPaletteOsc;
  }
  if (!KnownQmColor(env.qm_color) && env.qm_palette != "0") {
    if (LinuxConsole(env)) return host::OutputMode::kPaletteLinux;
    if (env.qm_palette == "1") return host::OutputMode::kPaletteOsc;
  }
  const host::OutputMode mode = ExplicitColorMode(env, answers);
  // A terminal that tells its palette takes palette changes: its own 16
  // colours following the DAC are exact where the 256 are not.
  if (mode == host::OutputMode::k256 && !KnownQmColor(env.qm_color) && env.qm_palette != "0" &&
      answers != nullptr && answers->palette_reply) {
    return host::OutputMode::kPaletteOsc;
  }
  return mode;
}

host::OutputMode ExplicitColorMode(const ColorEnv& env, const TermAnswers* answers) {
  if (env.qm_color == "24bit") return host::OutputMode::kTrueColor;
  if (env.qm_color == "256") return host::OutputMode::k256;
  if (EnvironmentSaysTrueColor(env)) return host::OutputMode::kTrueColor;
  if (answers != nullptr && AnswersSayTrueColor(*answers)) return host::OutputMode::kTrueColor;
  return host::OutputMode::k256;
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

}  // namespace term
