// The layer rules, one row a rule: what each layer may include and what not.
#include "layers/layer_rules.h"

#include <gtest/gtest.h>

namespace {

using layers::Include;
using layers::Layer;

TEST(LayerRules, FilesBelongToTheLayerOfTheirDirectory) {
  EXPECT_EQ(layers::LayerOf("forms/forms.cpp"), Layer::kProgram);
  EXPECT_EQ(layers::LayerOf("assets/logo.h"), Layer::kProgram);
  EXPECT_EQ(layers::LayerOf("pc/machine.h"), Layer::kPc);
  EXPECT_EQ(layers::LayerOf("host/tty.cpp"), Layer::kFrontEnd);
  EXPECT_EQ(layers::LayerOf("apps/qmapp.cpp"), Layer::kEntry);
  EXPECT_EQ(layers::LayerOf("sysop/reports.cpp"), Layer::kTool);
  EXPECT_EQ(layers::LayerOf("formsx/a.h"), Layer::kNone);
  EXPECT_EQ(layers::LayerOf("music/intro_tune.h"), Layer::kNone);
}

TEST(LayerRules, EachLayerIncludesOnlyWhatItMay) {
  struct Case {
    const char* file;
    const char* header;
    bool system;
    bool allowed;
  } cases[] = {
      // The program: itself, the PC and the C++ library that does not reach the system.
      {"menu/app_menu.cpp", "driver/program.h", false, true},
      {"screen/console.h", "pc/machine.h", false, true},
      {"forms/forms.cpp", "array", true, true},
      {"forms/forms.cpp", "host/tty.h", false, false},
      {"sound/start_music.cpp", "host/mod_player.h", false, false},
      {"driver/program.cpp", "apps/qmapp.cpp", false, false},
      {"forms/answer_file.cpp", "pc/headless.h", false, false},
      {"forms/answer_file.cpp", "unistd.h", true, false},
      {"screen/console.cpp", "termios.h", true, false},
      {"sound/start_music.cpp", "SDL.h", true, false},
      {"sound/start_music.cpp", "xmp.h", true, false},
      {"driver/program.cpp", "sys/socket.h", true, false},
      {"driver/program.cpp", "csignal", true, false},
      {"forms/answer_file.cpp", "fstream", true, false},
      {"driver/program.cpp", "chrono", true, false},
      {"driver/program.cpp", "music/intro_tune.h", false, false},
      // The PC: itself only.
      {"pc/machine.h", "pc/dac.h", false, true},
      {"pc/headless.cpp", "pc/headless.h", false, true},
      {"pc/machine.h", "screen/console.h", false, false},
      {"pc/machine.h", "host/terminal.h", false, false},
      {"pc/dac.cpp", "signal.h", true, false},
      {"pc/machine.cpp", "thread", true, false},
      // A front end: itself, the PC and the system, never the program or the test machine.
      {"host/terminal.cpp", "pc/machine.h", false, true},
      {"host/terminal.cpp", "host/tty.h", false, true},
      {"host/tty.cpp", "termios.h", true, true},
      {"host/mod_player.h", "SDL.h", true, true},
      {"host/mod_player.h", "sound/music_player.h", false, false},
      {"host/door_backend.cpp", "driver/program.h", false, false},
      {"host/key_decoder.cpp", "pc/headless.h", false, false},
      {"host/terminal.cpp", "apps/qmapp.cpp", false, false},
      // An entry point: the front ends, the PC, and the program through its driver.
      {"apps/qmapp.cpp", "driver/program.h", false, true},
      {"apps/qmapp.cpp", "host/terminal.h", false, true},
      {"apps/qmapp.cpp", "pc/sound_blaster.h", false, true},
      {"apps/qmapp.cpp", "cstdio", true, true},
      {"apps/qmdoor.cpp", "screen/console.h", false, false},
      {"apps/qmdoor.cpp", "pc/headless.h", false, false},
      {"apps/qmanswers.cpp", "sysop/command.h", false, true},
      // A tool: the program's tables, the PC's code page and the system, no front end.
      {"sysop/application.cpp", "forms/forms.h", false, true},
      {"sysop/safe_text.cpp", "pc/cp437.h", false, true},
      {"sysop/answer_tree.cpp", "dirent.h", true, true},
      {"sysop/reports.cpp", "host/door_log.h", false, false},
      {"sysop/reports.cpp", "apps/qmdoor.cpp", false, false},
      {"host/door_log.cpp", "sysop/safe_text.h", false, false},
      {"forms/forms.cpp", "sysop/reports.h", false, false},
      // An include outside every room.
      {"host/x.cpp", "key_decoder.h", false, false},
  };
  for (const Case& c : cases) {
    const std::string why = layers::Breach(c.file, Include{c.header, c.system, 1});
    EXPECT_EQ(why.empty(), c.allowed) << c.file << " -> " << c.header << ": " << why;
  }
}

TEST(LayerRules, ReadsTheIncludeLinesOfAFile) {
  const auto got = layers::IncludesOf(
      "// #include \"host/tty.h\" in a comment\n"
      "#include \"pc/machine.h\"\n"
      "  #  include <termios.h>\n"
      "#include<array>\n"
      "#define X 1\n"
      "#include MACRO_HEADER\n"
      "#include \"unterminated.h\n"
      "#include \"forms/forms.h\"  // and a comment");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].header, "pc/machine.h");
  EXPECT_FALSE(got[0].system);
  EXPECT_EQ(got[0].line, 2);
  EXPECT_EQ(got[1].header, "termios.h");
  EXPECT_TRUE(got[1].system);
  EXPECT_EQ(got[2].header, "array");
  EXPECT_EQ(got[3].header, "forms/forms.h");
  EXPECT_EQ(got[3].line, 8);
}

}  // namespace
