#include "driver/answer_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
