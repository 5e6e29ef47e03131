/*
 * Parses each argument list on a fresh machine and reads back two independent flags: the slash is
 * required, case does not matter, and repeating a switch changes nothing.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

TEST(CommandLine, SwitchesSetTheirFlags) {
  const struct {
    std::vector<std::string> args;
    bool no_music, no_detect;
  } cases[] = {
      {{"/s"}, true, false},
      {{"/SILENT"}, true, false},
      {{"/NOSOUND"}, false, true},
      {{"/n", "/s"}, true, true},
      {{"/S", "/N"}, true, true},
      {{"/S", "/S"}, true, false},
      {{"hello", "-N", "S"}, false, false},
      {{""}, false, false},
  };
  for (const auto& c : cases) {
    qmtest::TestMachine t;
    t.program.args = c.args;
    qm::ParseCommandLine(t.program);
    // The first word labels a failure, so every case needs at least one.
    EXPECT_EQ(t.program.state.NoMusic, c.no_music) << c.args[0];
    EXPECT_EQ(t.program.state.NoDetect, c.no_detect) << c.args[0];
  }
}

}  // namespace
