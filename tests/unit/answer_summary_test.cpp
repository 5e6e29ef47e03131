#include "driver/answer_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/program.h"
#include "support/form_scripts.h"

namespace {

using qm::AnswerReport;
using qm::AnswerStatus;

TEST(AnswerSummary, OneLinePerFileAsItWasLeft) {
  const std::vector<AnswerReport> reports = {
      {"QM_DIST.APP", "QM_DIST.APP", AnswerStatus::kComplete, ""},
      {"QM_PROG.APP", "QM_PROG.APP", AnswerStatus::kFailed, "No space left on device"},
      {"QM_DIST.APP", "QM_DIST.APP", AnswerStatus::kPartial, ""},
      {"QM_COMP.APP", "/srv/answers/QM_COMP.APP", AnswerStatus::kComplete, ""},
  };
  const std::vector<std::string> want = {
      "QM_DIST.APP holds the answers up to the break",
      "QM_PROG.APP could not be written: No space left on device",
      "Answers saved in /srv/answers/QM_COMP.APP",
  };
  EXPECT_EQ(qm::AnswerSummary(reports), want);
  EXPECT_TRUE(qm::AnswerSummary({}).empty());
}

// The whole program: a form run to its end, one broken off, and one whose
// file cannot be made (a directory has its name), each in a run of its own.
TEST(AnswerSummary, WholeRunsTellCompletePartialAndFailedFiles) {
  const struct {
    const char* name;
    bool finish, break_off, blocked;
    std::string line;
  } cases[] = {
      {"complete", true, false, false, "Answers saved in QM_DIST.APP"},
      {"partial", false, true, false, "QM_DIST.APP holds the answers up to the break"},
      {"failed", true, false, true, "QM_DIST.APP could not be written: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qmtest::ScopedTempDir dir;
    if (c.blocked) std::filesystem::create_directory(dir.path() / "QM_DIST.APP");
    qmtest::KeyScript keys;
    keys.Pick(qm::AppKind::Dist);
    keys.Answers(qm::AppKind::Dist, 0, c.finish ? SIZE_MAX : 3);
    if (c.break_off) keys.Then([](pc::HeadlessBackend& b) { b.Break(); });
    if (c.blocked) keys.Type(" ");  // the key the save notice asks for
    keys.Type("\x1b");
    qmtest::WholeRun run;
    run.backend.SetIdleLimit(5000);
    std::vector<AnswerReport> reports;
    keys.LoadInto(run.backend);
    qm::RunOptions options;
    options.answer_reports = &reports;
    qm::RunProgram(run.machine, run.player, {"/N"}, options);
    EXPECT_EQ(qm::AnswerSummary(reports), std::vector<std::string>{c.line});
  }
}

}  // namespace
