// The layer rules as src/rooms.txt gives them, one row a rule: what each room
// may include and what not.
#include "layers/layer_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using layers::Include;
using layers::Layer;
using layers::RoomTable;

// The list is read and parsed once, at the first call, and the tests that call this share the
// result through a reference that stays good until the program ends. If parsing fails, the failure
// is charged to the test that made the first call, and later calls get an empty table without a
// new message.
const RoomTable& Rooms() {
  static const RoomTable table = [] {
    std::ifstream in(QM_SOURCE_DIR "/src/rooms.txt", std::ios::binary);
    // Braces and not parentheses: with parentheses this would declare a function named text
    // instead of reading the file.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto parsed = RoomTable::Parse(text, &error);
    // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion returns without a value and this
    // lambda has to return a table.
    EXPECT_TRUE(parsed) << error;
    return parsed ? *parsed : RoomTable{};
  }();
  return table;
}

// A path, given from inside src/, belongs to a room only when its whole first directory is the
// room's name. So formsx/a.h is not in forms though it starts with the same letters, a bare forms
// with no slash after it is in no room, and a directory that is no room, such as music, gives
// nullptr.
TEST(LayerRules, FilesBelongToTheRoomOfTheirDirectory) {
  struct Case {
    const char* path;
    const char* room;  // nullptr: none
    // Where room is nullptr this is filler that the loop does not compare.
    Layer layer;
  } cases[] = {
      {"forms/forms.cpp", "forms", Layer::kProgram},
      {"core/program.h", "core", Layer::kProgram},
      {"assets/logo.h", "assets", Layer::kProgram},
      {"pc/machine.h", "pc", Layer::kPc},
      {"host/key_decoder.cpp", "host", Layer::kShared},
      {"terminal/tty.cpp", "terminal", Layer::kFrontEnd},
      {"door/link.cpp", "door", Layer::kFrontEnd},
      {"audio/mod_player.h", "audio", Layer::kFrontEnd},
      {"apps/qmapp.cpp", "apps", Layer::kEntry},
      {"sysop/reports.cpp", "sysop", Layer::kTool},
      {"formsx/a.h", nullptr, Layer::kProgram},
      {"music/intro_tune.h", nullptr, Layer::kProgram},
      {"forms", nullptr, Layer::kProgram},
  };
  for (const Case& c : cases) {
    const layers::Room* room = Rooms().RoomOf(c.path);
    if (c.room == nullptr) {
      EXPECT_EQ(room, nullptr) << c.path;
      continue;
    }
    // Fatal, since room is dereferenced next. A miss here ends the whole test, and the rows after
    // it are not checked.
    ASSERT_NE(room, nullptr) << c.path;
    EXPECT_EQ(room->name, c.room);
    EXPECT_EQ(room->layer, c.layer) << c.path;
  }
}

// Each row asks about one include and expects only yes or no. Some pairs appear in both
// directions: menu/ to forms/ and forms/ to menu/ are both refused, so neither may use the other.
// The same header can get different answers by room: SDL.h is refused to sound/ and allowed to
// audio/.
TEST(LayerRules, EachRoomIncludesOnlyWhatItMay) {
  struct Case {
    const char* file;
    const char* header;
    // True for a name in angle brackets, false for one in quotes, the way IncludesOf sets it.
    bool system;
    bool allowed;
  } cases[] = {
      // The program's rooms: each itself, the rooms below it that it uses,
      // the PC, and the C++ library that does not reach the system.
      {"menu/app_menu.cpp", "core/program.h", false, true},
      {"menu/app_menu.cpp", "screen/marquee.h", false, true},
      {"core/console.h", "pc/machine.h", false, true},
      {"core/form_catalogue.cpp", "assets/logo.h", false, true},
      {"driver/program.cpp", "forms/forms.h", false, true},
      {"driver/program.cpp", "sound/detection_screen.h", false, true},
      {"forms/forms.cpp", "array", true, true},
      // ... never a room above it, nor one beside it.
      {"screen/console.cpp", "forms/forms.h", false, false},
      {"screen/pipe_text.cpp", "sound/sb_probe.h", false, false},
      {"core/console.cpp", "screen/pipe_text.h", false, false},
      {"core/program.h", "driver/program.h", false, false},
      {"sound/start_music.cpp", "menu/app_menu.h", false, false},
      {"menu/app_menu.cpp", "forms/forms.h", false, false},
      {"forms/forms.cpp", "menu/app_menu.h", false, false},
      {"forms/forms.cpp", "driver/command_line.h", false, false},
      {"assets/pictures.h", "core/console.h", false, false},
      // ... nor a front end, the system or a file outside src/.
      {"forms/forms.cpp", "terminal/tty.h", false, false},
      {"sound/start_music.cpp", "audio/mod_player.h", false, false},
      {"driver/program.cpp", "apps/qmapp.cpp", false, false},
      {"forms/answer_file.cpp", "support/headless.h", false, false},
      {"forms/answer_file.cpp", "unistd.h", true, false},
      {"core/console.cpp", "termios.h", true, false},
      {"sound/start_music.cpp", "SDL.h", true, false},
      {"sound/start_music.cpp", "xmp.h", true, false},
      {"driver/program.cpp", "sys/socket.h", true, false},
      {"driver/program.cpp", "csignal", true, false},
      {"forms/answer_file.cpp", "fstream", true, false},
      {"driver/program.cpp", "chrono", true, false},
      {"driver/program.cpp", "music/intro_tune.h", false, false},
      // The PC: itself only.
      {"pc/machine.h", "pc/dac.h", false, true},
      {"pc/machine.h", "core/console.h", false, false},
      {"pc/machine.h", "terminal/terminal.h", false, false},
      {"pc/dac.cpp", "signal.h", true, false},
      {"pc/machine.cpp", "thread", true, false},
      // What the front ends share: itself, the PC and the system.
      {"host/screen_diff.cpp", "pc/dac.h", false, true},
      {"host/screen_diff.cpp", "host/output_mode.h", false, true},
      {"host/clock.cpp", "ctime", true, true},
      {"host/screen_diff.cpp", "terminal/tty.h", false, false},
      {"host/key_decoder.cpp", "door/keys.h", false, false},
      {"host/screen_diff.cpp", "core/console.h", false, false},
      // A front end: its own room, what the front ends share, the PC and the
      // system; never another front end or the program.
      {"terminal/terminal.cpp", "pc/machine.h", false, true},
      {"terminal/terminal.cpp", "terminal/tty.h", false, true},
      {"terminal/tty.cpp", "termios.h", true, true},
      {"audio/mod_player.h", "SDL.h", true, true},
      {"door/backend.cpp", "libtelnet.h", true, true},
      {"door/backend.cpp", "host/clock.h", false, true},
      {"door/backend.cpp", "terminal/tty.h", false, false},
      {"terminal/terminal.cpp", "audio/mod_player.h", false, false},
      {"audio/mod_player.h", "sound/music_player.h", false, false},
      {"door/backend.cpp", "driver/program.h", false, false},
      {"door/backend.cpp", "core/program.h", false, false},
      {"terminal/terminal.cpp", "apps/qmapp.cpp", false, false},
      {"door/log.cpp", "sysop/safe_text.h", false, false},
      // An entry point: the front ends, the PC, the tool, and the program
      // through its driver and its shared room.
      {"apps/qmapp.cpp", "driver/program.h", false, true},
      {"apps/qmdoor.cpp", "core/answer_report.h", false, true},
      {"apps/qmapp.cpp", "terminal/terminal.h", false, true},
      {"apps/qmapp.cpp", "pc/sound_blaster.h", false, true},
      {"apps/qmapp.cpp", "cstdio", true, true},
      {"apps/qmanswers.cpp", "sysop/command.h", false, true},
      {"apps/qmdoor.cpp", "screen/pipe_text.h", false, false},
      {"apps/qmdoor.cpp", "forms/forms.h", false, false},
      // A tool: the program's shared room, the PC and the system, no front end.
      // The kit: itself and the PC's code page, and the system (it reads
      // files); nothing of the program or a front end.
      {"kit/kit_loader.cpp", "kit/pictures.h", false, true},
      {"kit/text.cpp", "pc/cp437.h", false, true},
      {"kit/kit_files.cpp", "fcntl.h", true, true},
      {"kit/kit_loader.cpp", "core/form_catalogue.h", false, false},
      {"kit/kit_loader.cpp", "host/screen_diff.h", false, false},
      {"apps/qmkit.cpp", "kit/kit_loader.h", false, true},
      {"sysop/application.cpp", "core/form_catalogue.h", false, true},
      {"sysop/safe_text.cpp", "pc/cp437.h", false, true},
      {"sysop/answer_tree.cpp", "dirent.h", true, true},
      {"sysop/application.cpp", "forms/forms.h", false, false},
      {"sysop/application.cpp", "driver/program.h", false, false},
      {"sysop/reports.cpp", "door/log.h", false, false},
      {"sysop/reports.cpp", "apps/qmdoor.cpp", false, false},
      {"forms/forms.cpp", "sysop/reports.h", false, false},
      {"core/form_catalogue.cpp", "sysop/application.h", false, false},
      // An include outside every room.
      {"host/x.cpp", "key_decoder.h", false, false},
  };
  for (const Case& c : cases) {
    // The 1 is the line number, which has no part in the expected answer. Breach returns the
    // reason for refusing, or an empty string when the include is allowed.
    const std::string why = Rooms().Breach(c.file, Include{c.header, c.system, 1});
    // The comparison fails for a rule that is too strict as well as for one that is too loose. In
    // the second case the printed reason is blank, since Breach found nothing to object to.
    EXPECT_EQ(why.empty(), c.allowed) << c.file << " -> " << c.header << ": " << why;
  }
}

// Use has to be written out in full: a room that may use another must also list what that one
// uses, and Unclosed returns one sentence for each gap. The real list must have none; the two
// small lists show a gap that is reported and one that is exempt.
TEST(LayerRules, TheBuildSeesNoMoreThanTheListSays) {
  EXPECT_EQ(Rooms().Unclosed(), std::vector<std::string>{});
  std::string error;
  // Here b lists a, and c lists b but not a, so the only gap is c's missing a.
  const auto unclosed = RoomTable::Parse("a program\nb program a\nc program b\n", &error);
  ASSERT_TRUE(unclosed) << error;
  EXPECT_EQ(unclosed->Unclosed(),
            std::vector<std::string>{"c uses b, which uses a: list it for c too"});
  // The same gap as before, but the third room is of the entry layer, which may leave out what b
  // uses.
  const auto entry = RoomTable::Parse("a program\nb program a\napps entry b\n", &error);
  ASSERT_TRUE(entry) << error;
  EXPECT_TRUE(entry->Unclosed().empty()) << "an entry point is no library";
}

TEST(LayerRules, AListThatCannotBeARoomOrderIsRefused) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"# rooms\n\npc pc\ncore program pc  # the shared room\n", nullptr},
      {"pc pc\ncore program screen\nscreen program core\n",
       "line 2: screen is no room listed above core"},
      {"pc pc\npc program\n", "line 2: pc is listed twice"},
      {"pc chip\n", "line 1: no such layer \"chip\""},
      {"pc\n", "line 1: no such layer \"\""},
      {"core program core\n", "line 1: core is no room listed above core"},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so a message left by one row cannot satisfy the next.
    std::string error;
    const auto table = RoomTable::Parse(c.text, &error);
    EXPECT_EQ(table.has_value(), c.error == nullptr) << c.text;
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.text;
    }
  }
}

TEST(LayerRules, ABreachSaysWhichWayItRuns) {
  EXPECT_EQ(Rooms().Breach("screen/console.cpp", {"forms/forms.h", false, 3}),
            "screen/ (the program) includes \"forms/forms.h\" of forms/ (the program), a room "
            "above it");
  EXPECT_EQ(Rooms().Breach("sysop/reports.cpp", {"screen/pipe_text.h", false, 3}),
            "sysop/ (a tool) includes \"screen/pipe_text.h\" of screen/ (the program), which it "
            "may not use");
}

// Of the eight lines four count. Blanks around the # and a missing blank before the bracket are
// accepted; an include inside a comment, one through a macro and one whose quote is not closed are
// skipped without an error. The last line counts although no newline ends it.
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
  // Fatal, because the checks below index up to got[3].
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
