// The whole program run from a kit: the built-in generator written out as a
// kit runs exactly as the program does (every frame and every answer file
// side by side), and the example kit runs its own menu and forms.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app_kind.h"
#include "kit/builtin_kit.h"
#include "kit/kit_loader.h"
#include "sound/music_player.h"
#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

using qm::AppKind;
using qmtest::KeyScript;

// Fills in every form in one session, in the order of the AppKind values. Each pick has to start
// from the menu, which the answers before it lead back to. The closing Esc then leaves the program
// from the menu, so the run can end with exit code 0.
KeyScript EverySevenForms() {
  KeyScript script;
  for (int k = 0; k < qm::kAppKinds; ++k) {
    script.Pick(static_cast<AppKind>(k));
    script.Answers(static_cast<AppKind>(k));
  }
  script.Type("\x1b");
  return script;
}

// Returns an empty string when both runs presented the same frames, else a message naming the
// first mismatch, so a test can compare the result with "" and a failure prints where the runs
// parted.
std::string FirstDifference(const qmtest::HeadlessBackend& a, const qmtest::HeadlessBackend& b) {
  // The counts come first because the loop indexes both lists with one bound. A run that stopped
  // early is thus reported as a count, not as a frame.
  if (a.Frames().size() != b.Frames().size())
    return std::to_string(a.Frames().size()) + " frames against " +
           std::to_string(b.Frames().size());
  for (std::size_t i = 0; i < a.Frames().size(); ++i) {
    const auto& x = a.Frames()[i];
    const auto& y = b.Frames()[i];
    // The time stamp counts as well: a frame that looks the same but comes a nanosecond later is a
    // difference.
    if (x.time_ns != y.time_ns || x.cells != y.cells || x.dac != y.dac || x.lamps != y.lamps)
      return "frame " + std::to_string(i) + " at " + std::to_string(x.time_ns) + " ns";
  }
  return {};
}

// The kit goes out to disk and is loaded back, so the writer and the loader both have to keep
// everything the program needs.
TEST(KitRun, TheExportedBuiltinKitRunsExactlyAsTheProgram) {
  qmtest::ScopedTempDir dir;
  ASSERT_EQ(kit::WriteKitFiles(kit::BuiltinKitFiles(), "k"), "");
  const std::optional<kit::Kit> exported = kit::LoadKit(kit::DirectoryKitFiles("k")).kit;
  ASSERT_TRUE(exported.has_value());
  qmtest::TestMachine builtin, from_kit;
  qm::RunOptions with_kit;
  // The options hold only a pointer, so the loaded kit has to outlive the run.
  with_kit.kit = &*exported;
  EXPECT_EQ(qmtest::RunScript(builtin, EverySevenForms()), 0);
  EXPECT_EQ(qmtest::RunScript(from_kit, EverySevenForms(), with_kit), 0);
  EXPECT_EQ(FirstDifference(builtin.backend, from_kit.backend), "");
  // Two runs that both broke off at once would also match each other; the frame count shows that
  // the session really took place.
  EXPECT_GT(builtin.backend.Frames().size(), 1000u);
  for (const auto& frame : from_kit.backend.Frames())
    ASSERT_TRUE(frame.cells.Blink()) << "the built-in pictures have no iCE colours";
  for (int k = 0; k < qm::kAppKinds; ++k) {
    const char* name = qmtest::AnswerFileName(static_cast<AppKind>(k));
    EXPECT_EQ(from_kit.FileInMemory(name), builtin.FileInMemory(name)) << name;
    // Equal files could still be equally wrong, so the text is also held against the expected
    // answers.
    EXPECT_EQ(from_kit.FileInMemory(name), qmtest::ExpectedAnswerFile(static_cast<AppKind>(k)))
        << name;
  }
}

// Without /N: the sound-card report, a card found, its music started. The
// kit names the module by its place in the kit; it is the program's own.
TEST(KitRun, TheExportedBuiltinKitDetectsTheCardAndPlaysTheSameMusic) {
  qmtest::ScopedTempDir dir;
  ASSERT_EQ(kit::WriteKitFiles(kit::BuiltinKitFiles(), "k"), "");
  const std::optional<kit::Kit> exported = kit::LoadKit(kit::DirectoryKitFiles("k")).kit;
  ASSERT_TRUE(exported.has_value());
  const qmtest::MachineSetup card{.cards = {{0x220, 5}}, .music = qm::MusicPlayer::kPlaying};
  qmtest::TestMachine builtin(card), from_kit(card);
  qm::RunOptions with_kit;
  with_kit.kit = &*exported;
  KeyScript script;
  script.Then([](qmtest::HeadlessBackend& b) { b.Wait(9000); });  // the report plays out
  script.Pick(AppKind::Dist);
  script.Answers(AppKind::Dist);
  script.Type("\x1b");
  // One script feeds both machines, so keys and waits fall at the same machine times and the
  // frames can be compared stamp by stamp.
  script.LoadInto(builtin.backend);
  script.LoadInto(from_kit.backend);
  EXPECT_EQ(builtin.Run({}), 0);
  EXPECT_EQ(from_kit.Run({}, with_kit), 0);
  EXPECT_EQ(FirstDifference(builtin.backend, from_kit.backend), "");
  EXPECT_EQ(from_kit.FileInMemory("QM_DIST.APP"), qmtest::ExpectedAnswerFile(AppKind::Dist));
  ASSERT_EQ(builtin.player.calls.size(), from_kit.player.calls.size());
  for (std::size_t i = 0; i < builtin.player.calls.size(); ++i) {
    std::string call = from_kit.player.calls[i];
    // Only the directory differs: erasing two characters turns "k/QM_MUSIC.DAT" into
    // "QM_MUSIC.DAT", and the rest of the call must match as it is.
    if (const std::size_t at = call.find("k/QM_MUSIC.DAT"); at != std::string::npos)
      call.erase(at, 2);
    EXPECT_EQ(call, builtin.player.calls[i]);
  }
  // The loop above would also pass if the kit run had named the module without its directory; this
  // pins the path into the kit.
  EXPECT_EQ(from_kit.player.calls.at(2), "PlayModule(7,16000,0,4,k/QM_MUSIC.DAT)");
  EXPECT_EQ(qmtest::ReadFileBytes("k/QM_MUSIC.DAT"),
            qmtest::ReadFileBytes(std::string(QM_SOURCE_DIR) + "/QM_MUSIC.DAT"));
}

const std::string kExampleKit = std::string(QM_SOURCE_DIR) + "/kits/night-owls";

// Every line gets its CR LF, the last one too, and an empty string gives a blank line.
std::string WithLineEnds(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

TEST(KitRun, TheExampleKitRunsItsMenuAndFormsAndWritesItsAnswerFiles) {
  std::string report;
  const std::optional<kit::Kit> owls = kit::LoadKitToRun(kExampleKit, report);
  ASSERT_TRUE(owls.has_value()) << report;
  KeyScript script;
  script.Type("\r");
  script.Type("Hoot\rANSI art in PabloDraw\rYes\r");
  script.Then([](qmtest::HeadlessBackend& b) { b.Extended(80); });
  script.Then([](qmtest::HeadlessBackend& b) { b.Extended(80); });  // stays on the last entry
  // Enter opens the second entry's form. The phone number is typed as ten bare digits, and the
  // answer file has it as 555-123-4567.
  script.Type("\rThe Roost\r5551234567\rNo\r\x1b");
  qmtest::TestMachine t;
  qm::RunOptions options;
  options.kit = &*owls;
  EXPECT_EQ(qmtest::RunScript(t, script, options), 0);
  // The last logo line already has its own line end, so the two added here leave two blank lines
  // before the title.
  const std::string head = WithLineEnds(owls->logo) + "\r\n\r\n";
  EXPECT_EQ(
      t.FileInMemory("NO_MEMB.APP"),
      head + WithLineEnds({" \xFE\xFE Night Owls Member Application \xFE\xFE ", "",
                           " \xFA Handle        \xFE  Hoot", "",
                           " \xFA What do you make (art, music, code), and with what? ",
                           "    ANSI art in PabloDraw", "",
                           " \xFA Will you release with us every month? [Yes/No] \xFE  Yes", ""}));
  EXPECT_EQ(t.FileInMemory("NO_BOARD.APP"),
            head + WithLineEnds({" \xFE\xFE Night Owls Board Application \xFE\xFE ", "",
                                 " \xFA Board name    \xFE  The Roost",
                                 " \xFA Board number  \xFE  555-123-4567", "",
                                 " \xFA Will you carry every release? [Yes/No] \xFE  No", ""}));
  EXPECT_EQ(t.FileInMemory("QM_DIST.APP"), "") << "nothing of the built-in generator";
  // The farewell is the kit's own picture, drawn with iCE colours.
  EXPECT_EQ(t.RowText(3, 33, 46), "\xFE Night Owls \xFE");
  // With blinking off, the high attribute bit selects a bright background, which is what iCE
  // colours need. The built-in pictures keep it on.
  EXPECT_FALSE(t.machine.cells.Blink());
}

}  // namespace
