// A break after any key of a form: the answer file holds every line finished
// before it (the writer's buffer reaches the file on the break path), and no
// byte that was not typed or written by the form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "support/form_scripts.h"

namespace {

using qm::AppKind;
using qmtest::KeyScript;

constexpr int kHeadLines = 17 + 4;  // logo, two empty lines, title, empty line

int LineEnds(const std::string& s) {
  int n = 0;
  for (std::size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) ++n;
  return n;
}

// Every form shape: Dist (agreements with empty lines), Prog (indented
// answers, a question on two label lines), Comp (no empty lines before its
// agreements, the empty lines after the answers). Each form's breaks are
// dealt out to kParts tests, every kParts-th key to one: a whole run per key
// is minutes of work on the sanitizer build of a loaded machine, too long
// for one test's time limit, and the parts run side by side.
constexpr int kParts = 4;

class BreakAnywhere : public ::testing::TestWithParam<std::tuple<AppKind, int>> {};

TEST_P(BreakAnywhere, EveryFinishedLineIsInTheFileWhereverTheBreakComes) {
  const auto [kind, part] = GetParam();
  const char* name = qmtest::AnswerFileName(kind);
  const std::string want = qmtest::ExpectedAnswerFile(kind);
  std::string keys;
  for (const std::string& answer : qmtest::FormAnswers(kind)) keys += answer + "\r";
  KeyScript start;
  start.Pick(kind);
  for (std::size_t typed = static_cast<std::size_t>(part); typed <= keys.size();
       typed += kParts) {
    SCOPED_TRACE(std::string(name) + " after key " + std::to_string(typed));
    qmtest::ScopedTempDir dir;
    KeyScript script = start;
    script.Type(keys.substr(0, typed));
    script.Then([](qmtest::HeadlessBackend& b) {
      b.Wait(5000);  // past the fades, so the break finds the form waiting
      b.Break();
    });
    qmtest::TestMachine t({.files_on_disk = true});
    t.backend.SetKeepFrames(false);
    ASSERT_EQ(qmtest::RunScript(t, script), 255);

    const std::string got = qmtest::ReadFileBytes(name);
    ASSERT_LE(got.size(), want.size());
    ASSERT_EQ(got, want.substr(0, got.size())) << "not the start of the finished file";
    const int enters = static_cast<int>(std::count(keys.begin(), keys.begin() + typed, '\r'));
    ASSERT_GE(LineEnds(got), kHeadLines + enters) << "a finished answer line is missing";
    ASSERT_TRUE(got.ends_with("\r\n") || got.ends_with(" ")) << "cut inside a line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BreakAnywhere,
    ::testing::Combine(::testing::Values(AppKind::Dist, AppKind::Prog, AppKind::Comp),
                       ::testing::Range(0, kParts)),
    [](const auto& info) {
      return std::string(qmtest::AnswerFileName(std::get<0>(info.param))).substr(3, 4) + "_" +
             std::to_string(std::get<1>(info.param) + 1) + "of" + std::to_string(kParts);
    });

}  // namespace
