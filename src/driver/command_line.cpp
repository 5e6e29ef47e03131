/*
 * Reads the program's own switches into flags of p.state and, at the first slash word it does not
 * know, shows the usage screen and ends the program.
 */
#include "driver/command_line.h"

#include <string>

#include "core/program.h"
#include "screen/pipe_text.h"

namespace qm {
namespace {

// "·" is CP437 250, "■" is 254.
constexpr std::string_view kUsageTitle = " |w\xFE |WV|Ca|clid |WP|Ca|crameters |W.|w.|D. \r";
constexpr std::string_view kUsageNoMusic =
    " |w\xFE |W/S |D\xFA |WD|Mo|me|Dsn't Play the Sound Tracker Module\r";
constexpr std::string_view kUsageNoDetect =
    " |w\xFE |W/N |D\xFA |WS|Mk|mi|Dps the whole SBCard Detection phase\r";
constexpr std::string_view kUsageInvalid = " |WI|wn|Dvalid |WP|wa|Drameter |C\xFE |c";

[[noreturn]] void ShowUsage(Program& p, const std::string& argument) {
  p.con.ClrScr();
  WritePiped(p.con, kUsageTitle);
  p.con.WriteLine();
  WritePiped(p.con, kUsageNoMusic);
  WritePiped(p.con, kUsageNoDetect);
  p.con.WriteLine();
  UsageExit(p, std::string(kUsageInvalid) + argument);
}

}  // namespace

void UsageExit(Program& p, std::string_view message) {
  WritePiped(p.con, message);
  p.con.ExitProgram(5);
}

void ParseCommandLine(Program& p) {
  for (const std::string& argument : p.args) {
    std::string word = argument;
    for (char& c : word) {
      // Only the copy is upper-cased, so the usage screen can show the argument as it was typed.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (word.empty() || word[0] != '/') continue;
    // Only the first character after the slash counts, so /nosound is taken as /N. A lone slash
    // gives '\0' and ends at the usage screen; words without a slash were passed over above.
    const char option = word.size() > 1 ? word[1] : '\0';
    if (option == 'S') {
      p.state.NoMusic = true;
    } else if (option == 'N') {
      p.state.NoDetect = true;
    } else {
      ShowUsage(p, argument);
    }
  }
}

}  // namespace qm
