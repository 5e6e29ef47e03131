// Reading a whole kit: a table of broken kits, each refused with its problem
// named at its place; the built-in kit, which must be the program's own
// generator exactly; export and reading back; and a kit directory that tries
// to make the reader hang or leave it.
#include "kit/kit_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/logo.h"
#include "core/form_catalogue.h"
#include "kit/builtin_kit.h"
#include "kit/form_walk.h"
#include "menu/app_menu.h"
#include "screen/screen_images.h"
#include "support/form_scripts.h"

namespace {

namespace fs = std::filesystem;

// 80 columns by 25 rows at two bytes a cell make 4000 bytes, the one size at which these cells are
// accepted as a .BIN without further data.
const std::string kPicture(4000, '\x07');

// A small kit that runs, to break one thing at a time.
const std::string kGoodToml = R"([kit]
logo = "logo.txt"

[pictures]
title = "T.BIN"
menu = "M.BIN"
form = "F.BIN"
farewell = "B.BIN"

[blocks]
who = [{ label = "Name ■ ", row = 4 }, { text = 30 }]

[[type]]
menu_title = "Member"
marquee = " Join us ■ "
answer_file = "JOIN.APP"
heading = " Join "
steps = [{ block = "who" }, { label = "Why?", row = 6 }, { answer_at = 7 }, { text = 40 }]
)";

// SHORT.BIN is in the kit although the good kit.toml never names it. It waits for the case that
// swaps T.BIN for it, so the refusal there is about its 5 bytes and not about a missing file.
kit::MemoryKitFiles GoodKit(const std::string& toml = kGoodToml) {
  kit::MemoryKitFiles files;
  files.Put("kit.toml", toml);
  files.Put("logo.txt", "LOGO\n");
  for (const char* name : {"T.BIN", "M.BIN", "F.BIN", "B.BIN"}) files.Put(name, kPicture);
  files.Put("SHORT.BIN", "short");
  return files;
}

// Only the first match is replaced, so `from` must be long enough to meet the intended place
// first. A `from` that is not in the text fails the test and returns the text unchanged. EXPECT is
// used because gtest's ASSERT macros cannot stand in a function that returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Joins errors and warnings alike, one to a line, so a caller can search for an expected text
// without knowing how many problems there are or in which order they came.
std::string AllProblems(const kit::Problems& problems) {
  std::string all;
  for (const kit::Problem& p : problems.All()) all += kit::Describe(p) + "\n";
  return all;
}

TEST(KitLoader, TheSmallKitRunsAsWritten) {
  const kit::KitLoad load = kit::LoadKit(GoodKit());
  ASSERT_TRUE(load.kit.has_value()) << AllProblems(load.problems);
  const kit::AppType& type = load.kit->types.at(0);
  EXPECT_EQ(type.menu_title.size(), 78u);
  EXPECT_EQ(type.menu_title.find("Member"), 36u) << "centred: (78 - 6) / 2 blanks";
  // The TOML lists four steps, but the block "who" is replaced by its own two, a label and a text
  // field: 2 + 3 = 5.
  EXPECT_EQ(type.steps.size(), 5u);
  // The block's label comes first, and its U+25A0 square has become the single code page 437 byte
  // 0xFE.
  EXPECT_EQ(type.steps[0].text, "Name \xFE ");
  EXPECT_EQ(type.steps[1].limit, 31) << "a text field of 30 characters has the limit 31";
  EXPECT_EQ(load.kit->logo, std::vector<std::string>{"LOGO"});
  // The small kit has no music key, which is allowed and leaves the name empty.
  EXPECT_TRUE(load.kit->music.empty());
}

TEST(KitLoader, EveryBrokenKitIsRefusedWithItsProblemAndPlace) {
  struct Case {
    const char* name;
    std::string from, to;  // in kit.toml
    // A part of the text that Describe gives. Its wording also decides the outcome: with ":
    // warning: " in it the kit must still load, and without it the kit must be refused. A new
    // warning case therefore has to spell out the severity.
    const char* problem;
  } cases[] = {
      {"a missing picture", "F.BIN\"", "NONE.BIN\"",
       "kit.toml:7:8: error: 'NONE.BIN' cannot be read: No such file or directory"},
      {"a picture of the wrong size", "T.BIN", "SHORT.BIN", "5 bytes; an 80x25 picture has 4000"},
      {"a picture of no known kind", "title = \"T.BIN\"", "title = \"kit.toml\"",
       "kit.toml: error: a picture is a .BIN, an .ANS or an .art file"},
      {"a label past column 80", "\"Why?\", row = 6", "\"Why?\", row = 6, column = 78",
       "kit.toml:18:29: error: the label runs past column 80 (to column 81)"},
      {"a field that reaches row 25", "answer_at = 7", "answer_at = 24, column = 50",
       "the answer can reach row 25"},
      {"a field that wraps", "answer_at = 7", "answer_at = 7, column = 60",
       "kit.toml:18:90: warning: the answer can run past column 80 and wrap onto row 8"},
      {"an answer file not 8.3", "JOIN.APP", "JOINING-US.APP",
       "kit.toml:16:15: error: the answer file's name 'JOINING-US.APP' is not 8.3"},
      {"an answer file in small letters", "JOIN.APP", "join.app", "small letters"},
      {"an answer file with a slash", "JOIN.APP", "../JOIN.APP",
       "a character DOS names cannot hold"},
      {"a device's name", "JOIN.APP", "CON.APP", "a DOS device's name"},
      {"a text outside code page 437", "Join us", "Join us ✓",
       "kit.toml:15:21: error: the marquee: character U+2713 is not in code page 437"},
      {"a control glyph in a label", "Why?", "Why◘",
       "kit.toml:18:43: error: the label: character U+25D8 (byte 8)"},
      {"a bar in a label", "Why?", "Why|R", "a bar (|)"},
      {"a form without a field",
       "steps = [{ block = \"who\" }, { label = \"Why?\", row = 6 }, { answer_at = 7 }, { text = "
       "40 }]",
       "steps = [{ label = \"Why?\", row = 6 }]", "kit.toml:18:9: error: the form has no field"},
      {"a field with no place", "steps = [{ block = \"who\" },",
       "steps = [\"phone\", { block = \"who\" },",
       "kit.toml:18:10: error: this field has no place on the screen"},
      {"a step no one knows", "{ answer_at = 7 }", "\"answer\"", "unknown step \"answer\""},
      {"an unknown key", "heading = \" Join \"", "heading = \" Join \"\nheadline = 1",
       "kit.toml:18:1: error: unknown key 'headline'"},
      {"a number for a text", "heading = \" Join \"", "heading = 7",
       "kit.toml:17:11: error: the heading is a whole number, not a text"},
      {"a row outside the screen", "row = 6", "row = 26",
       "kit.toml:18:53: error: the row is 26; it must be 1 to 25"},
      {"a missing block", "block = \"who\"", "block = \"whom\"", "no block named 'whom'"},
      {"a block inside a block", "{ text = 30 }]", "{ text = 30 }, { block = \"who\" }]",
       "a block inside a block"},
      {"no types", "[[type]]", "[[types]]", "unknown key 'types'"},
      {"a title too long for the menu", "\"Member\"", "\"" + std::string(79, 'M') + "\"",
       "it must have 1 to 78"},
      {"a fade of an hour", "heading = \" Join \"",
       "heading = \" Join \"\nfade_in = { step_ms = 3600000 }",
       "the fade's step_ms is 3600000; it must be 0 to 1000"},
      {"missing music", "logo = \"logo.txt\"", "logo = \"logo.txt\"\nmusic = \"TUNE.MOD\"",
       "'TUNE.MOD' cannot be read"},
      {"a name out of the kit", "T.BIN", "../T.BIN", "not a plain name inside the kit"},
      {"a TOML mistake", "[pictures]", "[pictures", "kit.toml:4:"},
      {"a second type with the same file",
       "steps = [{ block = \"who\" }, { label = \"Why?\", row = 6 }, { answer_at = 7 }, { text = "
       "40 }]",
       "steps = [{ block = \"who\" }]\n[[type]]\nmenu_title = \"B\"\nmarquee = \"b\"\nanswer_file "
       "= \"JOIN.APP\"\n"
       "heading = \"b\"\nsteps = [{ block = \"who\" }]",
       "kit.toml:22:15: error: another type writes JOIN.APP too"},
  };
  for (const Case& c : cases) {
    // Each case starts again from the good kit with one replacement, so no case depends on the one
    // before it.
    const kit::KitLoad load = kit::LoadKit(GoodKit(Replaced(kGoodToml, c.from, c.to)));
    const std::string all = AllProblems(load.problems);
    const bool warning_only = std::string(c.problem).find(": warning: ") != std::string::npos;
    EXPECT_EQ(load.kit.has_value(), warning_only) << c.name << "\n" << all;
    // Searched in all the problems together, because one change may bring up more than one of
    // them.
    EXPECT_NE(all.find(c.problem), std::string::npos) << c.name << "\n" << all;
  }
}

TEST(KitLoader, RefusesMoreThanSevenTypesAtTheEighth) {
  std::string toml = kGoodToml;
  // The type is the last section of kGoodToml, so everything from its header to the end can be
  // copied as a whole.
  const std::string type = toml.substr(toml.find("[[type]]"));
  // One type from kGoodToml and seven copies make eight, the first count over the limit.
  for (int i = 0; i < 7; ++i) {
    toml += '\n';
    // Each copy gets its own answer file, JOIN0.APP to JOIN6.APP, since two types that write the
    // same file are an error of their own. The match minds case, so "Join us" in the marquee is
    // passed over. Five letters and a digit's room still fit 8.3.
    toml += Replaced(type, "JOIN", std::string("JOIN") += std::to_string(i));
  }
  const kit::KitLoad load = kit::LoadKit(GoodKit(toml));
  EXPECT_FALSE(load.kit.has_value());
  EXPECT_NE(AllProblems(load.problems).find("the menu has 8 application types; it takes 1 to 7"),
            std::string::npos)
      << AllProblems(load.problems);
}

TEST(KitLoader, TheLogoMayHaveSeventeenLinesAndNoMore) {
  // The last count that fits and the first that does not, so a limit moved by one in either
  // direction fails here.
  for (const int lines : {17, 18}) {
    kit::MemoryKitFiles files = GoodKit();
    std::string logo;
    // The line break after the last line must not count as one more line, or the logo of 17 would
    // be refused.
    for (int i = 0; i < lines; ++i) logo += "▀▄\n";
    // This has to take the place of the one-line logo that GoodKit put under the same name, or the
    // 18 lines would never be read.
    files.Put("logo.txt", logo);
    EXPECT_EQ(kit::LoadKit(files).kit.has_value(), lines == 17) << lines;
  }
}

// A step of the program's own catalogue as the kit writes it: every label
// and every place at column 15; a choice is a text field of its limit.
struct Told {
  kit::StepKind kind;
  // Zero where a step has no such value. The kit's steps are compared with these zeros too, so a
  // line end or an indent in the kit must carry no place and no limit.
  int column, row, limit;
  std::string text;
  // Compares every member, which lets two whole vectors of steps be checked with one EXPECT_EQ and
  // makes a difference in order count as well.
  bool operator==(const Told&) const = default;
};

// Only the kind is changed. Column, row, limit and text pass through as they are, so a choice must
// still match the program's field in its limit.
Told TellKit(const kit::Step& s) {
  const kit::StepKind kind = s.kind == kit::StepKind::kChoice ? kit::StepKind::kText : s.kind;
  return {kind, s.column, s.row, s.limit, s.text};
}

// The program keeps one number in a step, and the operation decides its meaning here: a row for a
// label or a move, a limit for a text field. The column 15 is supplied by this function, so a kit
// step placed at another column does not match.
Told TellProgram(const qm::Step& s) {
  switch (s.op) {
    case qm::Op::kLabel:
      return {kit::StepKind::kLabel, 15, s.n, 0, std::string(s.text)};
    case qm::Op::kGoto:
      return {kit::StepKind::kAnswerAt, 15, s.n, 0, {}};
    case qm::Op::kEndLine:
      return {kit::StepKind::kLineEnd, 0, 0, 0, {}};
    case qm::Op::kIndent:
      return {kit::StepKind::kIndent, 0, 0, 0, {}};
    case qm::Op::kText:
      return {kit::StepKind::kText, 0, 0, s.n, {}};
    // Leaves the switch for the return below it, which also gives the function a value on every
    // path.
    case qm::Op::kPhone:
      break;
  }
  return {kit::StepKind::kPhone, 0, 0, 0, {}};
}

// The program runs the contact steps, the agreements, a new page for all but
// the distribution site's form, and the rest.
std::vector<Told> ProgramSteps(qm::AppKind kind) {
  std::vector<Told> out;
  const qm::Form& form = qm::FormOf(kind);
  for (const qm::Step& s : qm::ContactSteps()) out.push_back(TellProgram(s));
  for (const qm::Step& s : form.agreements) out.push_back(TellProgram(s));
  // None of the operations that TellProgram translates gives a new page, so it is added by hand.
  // Its place between the agreements and the rest matters, because the steps are compared in
  // order.
  if (kind != qm::AppKind::Dist) out.push_back({kit::StepKind::kNewPage, 0, 0, 0, {}});
  for (const qm::Step& s : form.rest) out.push_back(TellProgram(s));
  return out;
}

// In the order title, menu, form, farewell, which the built-in kit's test relies on when it picks
// them by index. Only addresses are kept, so the functions must return references to images that
// outlive the tests.
const qm::ScreenImage* const kProgramPictures[] = {&qm::TitleScreen(), &qm::MenuScreen(),
                                                   &qm::FormScreen(), &qm::FarewellScreen()};

// The comparison starts after the image's first 6 elements and runs for as many cells as the
// picture has. This form of std::equal does not check the length of the second range, so the image
// must hold at least that many more. A picture marked for iCE colours fails even when its cells
// agree.
bool SameCells(const kit::Picture& picture, const qm::ScreenImage& image) {
  return std::equal(picture.cells.begin(), picture.cells.end(), image.begin() + 6) &&
         !picture.ice_colors;
}

TEST(BuiltinKit, IsTheProgramsOwnGenerator) {
  const kit::KitLoad load = kit::LoadKit(kit::BuiltinKitFiles());
  ASSERT_TRUE(load.kit.has_value()) << AllProblems(load.problems);
  const kit::Kit& k = *load.kit;
  EXPECT_TRUE(SameCells(k.title, *kProgramPictures[0]));
  EXPECT_TRUE(SameCells(k.menu, *kProgramPictures[1]));
  EXPECT_TRUE(SameCells(k.form, *kProgramPictures[2]));
  EXPECT_TRUE(SameCells(k.farewell, *kProgramPictures[3]));
  EXPECT_EQ(k.logo, std::vector<std::string>(qm::LogoLines().begin(), qm::LogoLines().end()));
  EXPECT_EQ(k.music, "QM_MUSIC.DAT");
  // Stops the test here on a wrong count, before the loop indexes the types. A type's position in
  // the kit is also its AppKind value, so reordering the types breaks the comparison.
  ASSERT_EQ(k.types.size(), 7u);
  for (int kind = 0; kind < 7; ++kind) {
    const kit::AppType& type = k.types[kind];
    const qm::FormLayout& layout = qm::AnswerFileLayout(static_cast<qm::AppKind>(kind));
    EXPECT_EQ(type.menu_title, qm::MenuTitles[kind]) << kind;
    EXPECT_EQ(type.marquee, qm::MenuDescriptions[kind]) << kind;
    EXPECT_EQ(type.answer_file, layout.file) << kind;
    EXPECT_EQ(type.heading, layout.title) << kind;
    EXPECT_EQ(type.picture_before.has_value(), kind == static_cast<int>(qm::AppKind::Vscr));
    // The first type fades with 10 and true, the other six with 1 and false. The outer parentheses
    // keep the comma inside the braces from splitting the macro's arguments, and the cast is
    // needed because braces refuse to narrow an int.
    EXPECT_EQ(type.fade_in, (kit::FadeIn{static_cast<uint16_t>(kind == 0 ? 10 : 1), kind == 0}));
    std::vector<Told> steps;
    for (const kit::Step& step : type.steps) steps.push_back(TellKit(step));
    EXPECT_EQ(steps, ProgramSteps(static_cast<qm::AppKind>(kind))) << kind;
  }
  // Guards the dereference below. Together with the check in the loop it also pins Vscr to the
  // third place.
  ASSERT_TRUE(k.types[2].picture_before.has_value());
  EXPECT_TRUE(SameCells(*k.types[2].picture_before, qm::ScriptorScreen()));
}

// Its only warnings are the five answers that wrap, as the program's do.
TEST(BuiltinKit, WarnsOfTheFiveAnswersThatWrapAndNothingElse) {
  const kit::KitLoad load = kit::LoadKit(kit::BuiltinKitFiles());
  // Counts errors and warnings together, so an extra problem of either sort fails, and the
  // indexing below stays within the list.
  ASSERT_EQ(load.problems.All().size(), 5u) << AllProblems(load.problems);
  // The start columns in the order the problems are reported, so the order is tested too.
  const int columns[] = {43, 42, 41, 52, 56};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NE(load.problems.All()[i].message.find("from column " + std::to_string(columns[i])),
              std::string::npos)
        << load.problems.All()[i].message;
  }
}

// Binary mode keeps line ends and control bytes as they are on every platform. A file that cannot
// be opened gives an empty string and no error of its own, so it shows up as a mismatch with a
// file that has content.
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BuiltinKit, ExportsByteForByteAndReadsBackAsItself) {
  qmtest::ScopedTempDir dir;
  // An empty string means success; otherwise the result is the reason for the refusal.
  ASSERT_EQ(kit::WriteKitFiles(kit::BuiltinKitFiles(), "k"), "");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator("k")) {
    const std::string name = entry.path().filename().string();
    // The music lies at the root of the source tree and the other files in its assets directory,
    // while the export puts them side by side.
    const fs::path source = name == "QM_MUSIC.DAT" ? fs::path(QM_SOURCE_DIR) / name
                                                   : fs::path(QM_SOURCE_DIR) / "assets" / name;
    EXPECT_EQ(FileBytes(entry.path()), FileBytes(source)) << name;
    ++files;
  }
  // The loop sees only what was written. The count catches a file that the export left out.
  EXPECT_EQ(files, kit::BuiltinKitFiles().All().size());
  std::optional<kit::Kit> exported = kit::LoadKit(kit::DirectoryKitFiles("k")).kit;
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ(exported->music_path, "k/QM_MUSIC.DAT");
  // The path depends on where the kit was read from, so it is evened out before the whole kits are
  // compared. It was checked on its own just above.
  exported->music_path = kit::BuiltinKit().music_path;
  EXPECT_EQ(*exported, kit::BuiltinKit());
  EXPECT_NE(kit::WriteKitFiles(kit::BuiltinKitFiles(), "k").find("not empty"), std::string::npos)
      << "an export never writes over a kit";
}

TEST(KitDirectory, ReadsOnlyRegularFilesInsideTheKit) {
  qmtest::ScopedTempDir dir;
  fs::create_directory("k");
  // The unnamed stream is destroyed at the end of the statement, which writes and closes the file
  // before anything reads it.
  std::ofstream("k/kit.toml") << "x";
  // A plain open of a FIFO for reading blocks until someone opens it for writing, so a reader that
  // opened first and asked later would hang the test here.
  ASSERT_EQ(mkfifo("k/FIFO.BIN", 0600), 0);
  fs::create_directory("k/sub.bin");
  const kit::DirectoryKitFiles files("k");
  EXPECT_EQ(*files.Read("kit.toml").bytes, "x");
  EXPECT_EQ(files.Read("FIFO.BIN").why, "not a regular file")
      << "read without waiting for a writer";
  EXPECT_EQ(files.Read("sub.bin").why, "not a regular file");
  // "../k/kit.toml" and "./kit.toml" both lead to a file that exists in the kit, so it is the form
  // of the name that is refused, not a failed lookup.
  for (const char* name : {"/etc/passwd", "../k/kit.toml", "./kit.toml", "a//b", "", "a\\b"})
    EXPECT_EQ(files.Read(name).why, "not a plain name inside the kit") << name;
  // A forward slash between plain parts is allowed, so a kit may keep its files in subdirectories.
  EXPECT_TRUE(kit::IsPlainName("art/title.ans"));
}

// A link in a kit could lead anywhere on the machine: none is followed,
// at the file's name or at a directory on the way to it, wherever it points
// (even back into the kit). The directory named as the kit may be one.
TEST(KitDirectory, ReadsNothingThroughALink) {
  qmtest::ScopedTempDir dir;
  fs::create_directories("k/art");
  fs::create_directory("outside");
  std::ofstream("outside/secret") << "secret";
  std::ofstream("k/art/T.ANS") << "inside";
  // A relative link target is resolved from the directory that holds the link, so this one climbs
  // out of k, while "art/T.ANS" below stays inside it.
  fs::create_symlink("../outside/secret", "k/FILE.ANS");
  fs::create_symlink("art/T.ANS", "k/SAME.ANS");
  fs::create_symlink("../outside", "k/out");
  fs::create_symlink("art", "k/also");
  fs::create_symlink("k", "link-to-kit");
  const kit::DirectoryKitFiles files("k");
  // Two links in the place of the file and two in the place of a directory, one of each pair
  // leading out of the kit and one back into it. All must give the same reason.
  for (const char* name : {"FILE.ANS", "SAME.ANS", "out/secret", "also/T.ANS"}) {
    const kit::FileRead read = files.Read(name);
    EXPECT_FALSE(read.bytes.has_value()) << name;
    EXPECT_EQ(read.why, "a symbolic link (a kit's files are read only as they stand in it)")
        << name;
  }
  EXPECT_EQ(*files.Read("art/T.ANS").bytes, "inside");
  EXPECT_EQ(files.Read("art/NONE.ANS").why, "No such file or directory");
  // T.ANS is a regular file, so a name that goes on below it fails as a path and not as a link.
  EXPECT_EQ(files.Read("art/T.ANS/x").why, "Not a directory");
  EXPECT_EQ(*kit::DirectoryKitFiles("link-to-kit").Read("art/T.ANS").bytes, "inside");
  EXPECT_EQ(*kit::DirectoryKitFiles("link-to-kit/").Read("art/T.ANS").bytes, "inside");
  // Changes the directory of the whole process, so the relative names used above no longer lead to
  // the kit. These last checks must stay at the end.
  fs::current_path("k");
  EXPECT_EQ(*kit::DirectoryKitFiles(".").Read("art/T.ANS").bytes, "inside");
  // An empty directory name has to mean the current directory, just as "." does.
  EXPECT_EQ(*kit::DirectoryKitFiles("").Read("art/T.ANS").bytes, "inside");
}

}  // namespace
