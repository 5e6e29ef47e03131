// qmapp: the application generator in the user's terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/program.h"
#include "host/mod_player.h"
#include "host/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  host::Terminal terminal;
  if (!terminal.Open()) {
    std::fprintf(stderr, "qmapp: needs a terminal (could not open /dev/tty)\n");
    return 1;
  }
  pc::Machine machine(terminal);
  host::ModPlayer player;
  const int code = qm::RunProgram(machine, player, std::move(args));
  terminal.Restore();
  return code;
}
