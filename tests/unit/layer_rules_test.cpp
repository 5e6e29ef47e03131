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
  EXPECT_EQ(layers::LayerOf("host/key_decoder.cpp"), Layer::kShared);
  EXPECT_EQ(layers::LayerOf("terminal/tty.cpp"), Layer::kFrontEnd);
  EXPECT_EQ(layers::LayerOf("door/link.cpp"), Layer::kFrontEnd);
  EXPECT_EQ(layers::LayerOf("audio/mod_player.h"), Layer::kFrontEnd);
  EXPECT_EQ(layers::RoomOf("door/link.cpp"), "door/");
  EXPECT_EQ(layers::LayerOf("apps/qmapp.cpp"), Layer::kEntry);
  EXPECT_EQ(layers::LayerOf("sysop/reports.cpp"), Layer::kTool);
  EXPECT_EQ(layers::LayerOf("kit/kit_loader.cpp"), Layer::kKit);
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
      {"forms/forms.cpp", "terminal/tty.h", false, false},
      {"sound/start_music.cpp", "audio/mod_player.h", false, false},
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
      {"pc/machine.h", "terminal/terminal.h", false, false},
      {"pc/dac.cpp", "signal.h", true, false},
      {"pc/machine.cpp", "thread", true, false},
      // What the front ends share: itself, the PC and the system.
      {"host/screen_diff.cpp", "pc/dac.h", false, true},
      {"host/screen_diff.cpp", "host/output_mode.h", false, true},
      {"host/clock.cpp", "ctime", true, true},
      {"host/screen_diff.cpp", "terminal/tty.h", false, false},
      {"host/key_decoder.cpp", "door/keys.h", false, false},
      {"host/key_decoder.cpp", "pc/headless.h", false, false},
      {"host/screen_diff.cpp", "screen/console.h", false, false},
      // A front end: its own room, what the front ends share, the PC and the
      // system; never another front end, the program or the test machine.
      {"terminal/terminal.cpp", "pc/machine.h", false, true},
      {"terminal/terminal.cpp", "terminal/tty.h", false, true},
      {"terminal/terminal.cpp", "terminal/renderer.h", false, true},
      {"terminal/tty.cpp", "termios.h", true, true},
      {"audio/mod_player.h", "SDL.h", true, true},
      {"door/backend.cpp", "libtelnet.h", true, true},
      {"door/backend.cpp", "terminal/tty.h", false, false},
      {"terminal/terminal.cpp", "audio/mod_player.h", false, false},
      {"audio/mod_player.h", "sound/music_player.h", false, false},
      {"door/backend.cpp", "driver/program.h", false, false},
      {"terminal/terminal.cpp", "pc/headless.h", false, false},
      {"terminal/terminal.cpp", "apps/qmapp.cpp", false, false},
      {"door/log.cpp", "sysop/safe_text.h", false, false},
      // An entry point: the front ends, the PC, and the program through its driver.
      {"apps/qmapp.cpp", "driver/program.h", false, true},
      {"apps/qmapp.cpp", "terminal/terminal.h", false, true},
      {"apps/qmapp.cpp", "pc/sound_blaster.h", false, true},
      {"apps/qmapp.cpp", "cstdio", true, true},
      {"apps/qmdoor.cpp", "screen/console.h", false, false},
      {"apps/qmdoor.cpp", "pc/headless.h", false, false},
      {"apps/qmanswers.cpp", "sysop/command.h", false, true},
      // A tool: the program's tables, the PC's code page and the system, no front end.
      {"sysop/application.cpp", "forms/forms.h", false, true},
      {"sysop/safe_text.cpp", "pc/cp437.h", false, true},
      {"sysop/answer_tree.cpp", "dirent.h", true, true},
      {"sysop/reports.cpp", "door/log.h", false, false},
      {"sysop/reports.cpp", "apps/qmdoor.cpp", false, false},
      {"forms/forms.cpp", "sysop/reports.h", false, false},
      // The kit: itself, the PC's code page and the system; nothing of the
      // program or a front end.
      {"kit/kit_loader.cpp", "kit/pictures.h", false, true},
      {"kit/text.cpp", "pc/cp437.h", false, true},
      {"kit/kit_files.cpp", "fcntl.h", true, true},
      {"kit/kit_loader.cpp", "forms/forms.h", false, false},
      {"kit/kit_loader.cpp", "host/screen_diff.h", false, false},
      {"kit/kit_loader.cpp", "sysop/reports.h", false, false},
      {"apps/qmkit.cpp", "kit/kit_loader.h", false, true},
      {"screen/console.cpp", "kit/kit.h", false, false},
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
