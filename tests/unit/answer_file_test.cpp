// The answer-file writer: its 128-byte hand-overs, and what it reports of
// each file. (What the user sees when the answers cannot be saved is a test
// of the whole program, in tests/program/answer_files_test.cpp.)
#include "forms/answer_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using qmtest::ReadFileBytes;

TEST(AppWriter, HandsOverEvery128BytesAndTheRestAtClose) {
  qmtest::ScopedTempDir dir;
  qm::AppWriter w;
  w.UseFiles(qmtest::Disk());
  ASSERT_TRUE(w.Create("BUF.APP"));
  const auto size = [] { return fs::file_size("BUF.APP"); };
  struct Step {
    std::size_t append;
    std::uintmax_t size_after;
  } steps[] = {{127, 0}, {1, 128}, {2, 128}, {200, 256}, {54, 384}};
  for (const Step& s : steps) {
    w.Append(std::string(s.append, 'a'));
    EXPECT_EQ(size(), s.size_after) << "after " << s.append;
  }
  w.Append("\r\n");
  EXPECT_EQ(size(), 384u) << "a line end does not force the buffer out";
  w.Flush();
  EXPECT_EQ(size(), 386u);
  w.Append(std::string("\x1a\0\xff", 3));
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(ReadFileBytes("BUF.APP"),
            std::string(384, 'a') + "\r\n" + std::string("\x1a\0\xff", 3));
}

TEST(AppWriter, CreateEmptiesAnExistingFile) {
  qmtest::ScopedTempDir dir;
  std::ofstream("OLD.APP") << std::string(1000, 'x');
  qm::AppWriter w;
  w.UseFiles(qmtest::Disk());
  ASSERT_TRUE(w.Create("OLD.APP"));
  EXPECT_EQ(fs::file_size("OLD.APP"), 0u);
  w.Append("new");
  w.Close();
  EXPECT_EQ(ReadFileBytes("OLD.APP"), "new");
}

}  // namespace

// What the front end hears of each file: complete after the form's last
// question, partial when the run ends mid-form, failed when a write fails.
TEST(AppWriter, ReportsWhatBecameOfEachFile) {
  qmtest::ScopedTempDir dir;
  std::vector<qm::AnswerReport> reports;
  {
    qm::AppWriter w;
    w.UseFiles(qmtest::Disk());
    w.SetReports(&reports);
    ASSERT_TRUE(w.Create("DONE.APP"));
    w.Append("all of it");
    w.MarkComplete();
    w.Close();
    ASSERT_TRUE(w.Create("HALF.APP"));
    w.Append("some");
    w.Close();
    fs::create_directory("LOST.APP");  // a directory where the file should go
    EXPECT_FALSE(w.Create("LOST.APP"));
    w.MarkComplete();
    w.Close();
    w.Close();  // a second Close reports nothing more
  }
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].form, "DONE.APP");
  EXPECT_EQ(reports[0].status, qm::AnswerStatus::kComplete);
  EXPECT_EQ(reports[1].status, qm::AnswerStatus::kPartial);
  EXPECT_EQ(reports[2].status, qm::AnswerStatus::kFailed);
  EXPECT_FALSE(reports[2].reason.empty());
  EXPECT_TRUE(reports[0].reason.empty());
}
