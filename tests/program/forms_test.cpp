// Whole-program runs that fill in each form with typed keys and compare the
// answer file byte for byte with the hand-written expected file.
#include "forms/forms.h"

#include <gtest/gtest.h>

#include <fstream>

#include "assets/logo.h"
#include "driver/program.h"
#include "support/form_scripts.h"
#include "support/headless.h"
#include "support/test_machine.h"

namespace {

using qm::AppKind;
using qmtest::ExpectedAnswerFile;
using qmtest::KeyScript;
using qmtest::ReadFileBytes;
using qmtest::RunScript;
using qmtest::SplitCrLf;
using qmtest::TestMachine;

// Compares line by line first, so that a failure names the line.
void ExpectSameAnswerFile(const std::string& got, const std::string& want, const char* what) {
  const auto got_lines = SplitCrLf(got);
  const auto want_lines = SplitCrLf(want);
  for (std::size_t i = 0; i < std::min(got_lines.size(), want_lines.size()); ++i) {
    EXPECT_EQ(got_lines[i], want_lines[i]) << what << ", line " << i + 1;
  }
  EXPECT_EQ(got_lines.size(), want_lines.size()) << what;
  EXPECT_TRUE(got == want) << what << ": the bytes differ";
}

struct GoldenCase {
  AppKind kind;
  int lines;
};

TEST(FormGolden, EveryFormTypedThroughTheMenuGivesItsAnswerFile) {
  const GoldenCase cases[] = {{AppKind::Dist, 37}, {AppKind::Prog, 55}, {AppKind::Vscr, 54},
                              {AppKind::Mult, 54}, {AppKind::Grpx, 53}, {AppKind::Ansi, 54},
                              {AppKind::Comp, 44}};
  for (const GoldenCase& c : cases) {
    const char* name = qmtest::AnswerFileName(c.kind);
    qmtest::ScopedTempDir dir;
    KeyScript keys;
    keys.Pick(c.kind);
    keys.Answers(c.kind);
    keys.Type("\x1b");
    TestMachine t({.files_on_disk = true});
    ASSERT_EQ(RunScript(t, keys), 0) << name;

    const std::string got = ReadFileBytes(name);
    const auto lines = SplitCrLf(got);
    ASSERT_EQ(static_cast<int>(lines.size()), c.lines) << name;
    for (std::size_t i = 0; i < qm::LogoLines().size(); ++i) {
      EXPECT_EQ(lines[i], qm::LogoLines()[i]) << name << ": logo line " << i + 1;
    }
    ExpectSameAnswerFile(got, ExpectedAnswerFile(c.kind), name);
    EXPECT_EQ(got.find('\x1A', got.size() - 3), std::string::npos) << "no end-of-file byte";
    EXPECT_EQ(got.substr(got.size() - 4), "\r\n\r\n") << name << " ends in an empty line";
  }
}

TEST(FormGolden, RunningAFormAgainReplacesItsFileAndLeavesTheOthers) {
  qmtest::ScopedTempDir dir;
  {
    std::ofstream old("QM_DIST.APP", std::ios::binary);
    old << std::string(5000, 'x');
  }
  KeyScript keys;
  keys.Pick(AppKind::Dist);
  keys.Type(std::string(11, '\r'));  // every answer left empty
  keys.Pick(AppKind::Dist);
  keys.Answers(AppKind::Dist);
  keys.Pick(AppKind::Prog);
  keys.Answers(AppKind::Prog);
  keys.Type("\x1b");
  TestMachine t({.files_on_disk = true});
  ASSERT_EQ(RunScript(t, keys), 0);
  ExpectSameAnswerFile(ReadFileBytes("QM_DIST.APP"), ExpectedAnswerFile(AppKind::Dist), "Dist");
  ExpectSameAnswerFile(ReadFileBytes("QM_PROG.APP"), ExpectedAnswerFile(AppKind::Prog), "Prog");
}

TEST(FormGolden, EmptyAnswersLeaveTheLabelBlanks) {
  qmtest::ScopedTempDir dir;
  KeyScript keys;
  keys.Pick(AppKind::Dist);
  keys.Type(std::string(11, '\r'));
  keys.Type("\x1b");
  TestMachine t({.files_on_disk = true});
  ASSERT_EQ(RunScript(t, keys), 0);
  const auto lines = SplitCrLf(ReadFileBytes("QM_DIST.APP"));
  ASSERT_EQ(lines.size(), 37u);
  EXPECT_EQ(lines[23], qmtest::Cp437(U" · City           ■  "));
  EXPECT_EQ(lines[24], qmtest::Cp437(U" · Voice Number   ■  "));
  EXPECT_EQ(lines[35], qmtest::Cp437(U" · to Download the newest Releases [Yes/No] ■  "));
}

// The key that leaves the scriptor screen is read alone: an arrow's scan
// code stays waiting and is the first character of the first answer.
TEST(FormGolden, AnArrowOnTheScriptorScreenLeavesItsScanCodeToTheFirstField) {
  qmtest::ScopedTempDir dir;
  KeyScript keys;
  keys.Then([](qmtest::HeadlessBackend& b) {
    b.Extended(80);
    b.Extended(80);
    b.Type("\r");
    b.Extended(72);
  });
  keys.Type("007\r");  // digits: untouched by a Caps Lock the lamp chaser left on
  keys.Type(std::string(16, '\r'));
  keys.Type("\x1b");
  TestMachine t({.files_on_disk = true});
  ASSERT_EQ(RunScript(t, keys), 0);
  const auto lines = SplitCrLf(ReadFileBytes("QM_VSCR.APP"));
  ASSERT_EQ(lines.size(), 54u);
  EXPECT_EQ(lines[21], qmtest::Cp437(U" · Real Name      ■  H007"));
}

// A break while the sixth field waits: every answer line finished before it
// is in the file, followed only by the start of the line being answered.
TEST(FormBreak, BreakMidFormKeepsEveryCompletedAnswerLine) {
  const AppKind kinds[] = {AppKind::Dist, AppKind::Comp};
  for (AppKind kind : kinds) {
    qmtest::ScopedTempDir dir;
    KeyScript keys;
    keys.Pick(kind);
    keys.Answers(kind, 0, 5);
    keys.Type("The Nig");  // half of the sixth answer
    keys.Then([](qmtest::HeadlessBackend& b) {
      b.Wait(200);
      b.Break();
    });
    TestMachine t({.files_on_disk = true});
    EXPECT_EQ(RunScript(t, keys), 255);

    const std::string got = ReadFileBytes(qmtest::AnswerFileName(kind));
    const std::string want = ExpectedAnswerFile(kind);
    const std::size_t fifth_end = [&] {
      std::size_t at = 0;
      for (int line = 0; line < 17 + 4 + 5; ++line) at = want.find("\r\n", at) + 2;
      return at;
    }();
    ASSERT_GE(got.size(), fifth_end) << qmtest::AnswerFileName(kind);
    EXPECT_EQ(got.substr(0, fifth_end), want.substr(0, fifth_end));
    EXPECT_EQ(got.substr(fifth_end), qmtest::Cp437(U" · BBS Name       ■  "))
        << "the label of the unfinished answer, and nothing typed into it";
  }
}

}  // namespace
