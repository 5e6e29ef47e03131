/*
 * Feeds hand-made lists of answer-file reports to the two summary functions and compares the lines
 * that come out. One path may come several times in a list, and its last report decides what is
 * said of it. AnswerSummary goes file by file, while CompactAnswerSummary groups the files by
 * outcome and breaks the lines to a width.
 */
#include "driver/answer_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qm::AnswerReport;
using qm::AnswerStatus;

// One string fills the first two fields, so these rows cannot show which of them a message uses;
// the QM_COMP.APP row in the first test gives them different values for that. The kept name comes
// before the reason here, the reverse of the struct's order.
AnswerReport Report(const std::string& path, AnswerStatus status, const std::string& kept = "",
                    const std::string& reason = "") {
  return {path, path, status, reason, kept};
}

TEST(AnswerSummary, OneLinePerFileAsItWasLeft) {
  // QM_DIST.APP comes twice: the later kPartial overrides the earlier kComplete, yet its line
  // stays where the first report put it, ahead of QM_PROG.APP.
  const std::vector<AnswerReport> reports = {
      Report("QM_DIST.APP", AnswerStatus::kComplete),
      Report("QM_PROG.APP", AnswerStatus::kFailed, "", "No space left on device"),
      Report("QM_DIST.APP", AnswerStatus::kPartial),
      {"QM_COMP.APP", "/srv/answers/QM_COMP.APP", AnswerStatus::kComplete, "", ""},
  };
  const std::vector<std::string> want = {
      "QM_DIST.APP holds the answers up to the break",
      "QM_PROG.APP could not be written: No space left on device",
      "Answers saved in /srv/answers/QM_COMP.APP",
  };
  EXPECT_EQ(qm::AnswerSummary(reports), want);
  EXPECT_TRUE(qm::AnswerSummary({}).empty());
}

// A kept earlier file is named after the one that replaced it, and what it
// holds is told: the run's own finished answers, or whatever was there before.
TEST(AnswerSummary, KeptEarlierFilesSayWhatTheyHold) {
  struct Case {
    const char* what;
    // The wording for a backup turns on whether an earlier report of the same path in this list
    // was kComplete: in the first case one was, in the third the earlier one had failed.
    std::vector<AnswerReport> reports;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"a stray Enter opened the finished form again, then a break",
       {Report("QM_DIST.APP", AnswerStatus::kComplete, "QM_DIST.BAK"),
        Report("QM_DIST.APP", AnswerStatus::kPartial, "QM_DIST.BAK")},
       {"QM_DIST.APP holds the answers up to the break",
        "QM_DIST.BAK holds the finished answers QM_DIST.APP had"}},
      {"a file from an earlier run replaced",
       {Report("QM_PROG.APP", AnswerStatus::kComplete, "QM_PROG.BAK")},
       {"Answers saved in QM_PROG.APP", "QM_PROG.BAK holds what QM_PROG.APP held before"}},
      {"the run's first file was cut off before it was replaced",
       {Report("QM_ANSI.APP", AnswerStatus::kFailed, "", "Read-only file system"),
        Report("QM_ANSI.APP", AnswerStatus::kComplete, "QM_ANSI.BAK")},
       {"Answers saved in QM_ANSI.APP", "QM_ANSI.BAK holds what QM_ANSI.APP held before"}},
      {"nothing replaced",
       {Report("QM_COMP.APP", AnswerStatus::kComplete)},
       {"Answers saved in QM_COMP.APP"}},
  };
  for (const Case& c : cases) EXPECT_EQ(qm::AnswerSummary(c.reports), c.want) << c.what;
}

TEST(AnswerSummary, CompactNamesTheFilesOfEachKindTogetherWithinTheWidth) {
  std::vector<AnswerReport> reports;
  for (const char* form : {"DIST", "PROG", "VSCR", "MULT", "GRPX", "ANSI"}) {
    reports.push_back(Report(std::string("QM_") + form + ".APP", AnswerStatus::kComplete,
                             std::string("QM_") + form + ".BAK"));
  }
  reports.push_back(Report("QM_COMP.APP", AnswerStatus::kPartial));
  reports.push_back(Report("QM_GRPX.APP", AnswerStatus::kFailed, "", "Disk quota exceeded"));
  // QM_GRPX.APP was saved first and failed last, so it and its .BAK drop out of the lists. The
  // first line is 17 + 5 * 11 + 4 * 2 = 80 characters, which just fits; a fifth .BAK name would
  // take the third line from 73 to 85.
  const std::vector<std::string> want = {
      "Answers saved in QM_DIST.APP, QM_PROG.APP, QM_VSCR.APP, QM_MULT.APP, QM_ANSI.APP",
      "Answers up to the break in QM_COMP.APP",
      "Earlier files kept as QM_DIST.BAK, QM_PROG.BAK, QM_VSCR.BAK, QM_MULT.BAK,",
      "  QM_ANSI.BAK",
      "QM_GRPX.APP could not be written: Disk quota exceeded",
  };
  EXPECT_EQ(qm::CompactAnswerSummary(reports, 80), want);
  for (const std::string& line : qm::CompactAnswerSummary(reports, 40)) {
    // The failure line has 53 characters, so it is exempt from the check at 40.
    if (!line.starts_with("QM_GRPX")) {
      EXPECT_LE(line.size(), 40U) << line;  // a reason is not cut
    }
  }
  EXPECT_TRUE(qm::CompactAnswerSummary({}, 80).empty());
}

}  // namespace
