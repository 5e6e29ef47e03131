#pragma once
// Which of the modern output modes the local terminal is drawn in: 24-bit,
// the 256-colour set, or its own 16-colour palette made to follow the DAC
// (the Linux console's palette sequence, or OSC 4 on terminals that take it).
#include <string_view>

#include "host/output_mode.h"
#include "terminal/term_caps.h"

namespace term {

// The environment the choice looks at; empty for an unset variable.
struct ColorEnv {
  std::string_view term;        // TERM
  std::string_view colorterm;   // COLORTERM
  std::string_view qm_palette;  // QM_PALETTE: "1" palette mode, "0" never
  std::string_view qm_color;    // QM_COLOR: "24bit", "256" or "16" (the palette), else unset
};

// In this order: QM_COLOR when set; the Linux console (TERM=linux) uses its
// own palette unless QM_PALETTE=0, and QM_PALETTE=1 asks for OSC 4 elsewhere;
// 24-bit colour when COLORTERM says truecolor or 24bit, TERM is a "-direct"
// entry or names a terminal known to have it (st, rxvt-unicode), or the
// terminal's answers say so; the terminal's palette through OSC 4 when it
// answered a palette query (unless QM_PALETTE=0); the 256-colour set when not.
host::OutputMode ChooseColorMode(const ColorEnv& env, const TermAnswers* answers = nullptr);
// Whether the terminal is worth asking: not when TERM names one whose
// answers are known (the Linux console; st, which reports every request it
// does not know on its error output; rxvt-unicode).
bool WorthAskingTerminal(const ColorEnv& env);
// Synchronized output only to a terminal that reports mode 2026, or that is
// known by name to take it without a word.
bool ChooseSyncOutput(const ColorEnv& env, const TermAnswers* answers = nullptr);
// The mode for colours written out cell by cell (never the palette).
host::OutputMode ExplicitColorMode(const ColorEnv& env, const TermAnswers* answers = nullptr);
ColorEnv ColorEnvironment();

}  // namespace term
