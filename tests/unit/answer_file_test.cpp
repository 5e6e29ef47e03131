// The answer-file writer: its 128-byte hand-overs, and what the user sees
// when the answers cannot be saved.
#include "forms/answer_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using qm::AppKind;
using qmtest::KeyScript;
using qmtest::ReadFileBytes;
using qmtest::WholeRun;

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

// Sets or clears the immutable flag, which holds even for root.
bool SetImmutable(const fs::path& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Read-only for everybody, root included: chmod, and the immutable flag when
// permissions do not hold (root). Undone at the end of the test.
class ReadOnly {
 public:
  explicit ReadOnly(fs::path path, fs::perms perms) : path_(std::move(path)) {
    fs::permissions(path_, perms);
    if (::geteuid() == 0) immutable_ = SetImmutable(path_, true);
  }
  ~ReadOnly() {
    if (immutable_) SetImmutable(path_, false);
    fs::permissions(path_, fs::perms::owner_all);
  }

 private:
  fs::path path_;
  bool immutable_ = false;
};

bool CanOpenForWriting(const char* name) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Frames that show text at (x, y).
bool Shows(const pc::TextCells& cells, int x, int y, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (cells.Char(x + int(i), y) != static_cast<uint8_t>(text[i])) return false;
  }
  return true;
}

struct FailureCase {
  const char* what;
  // Makes QM_DIST.APP unwritable in the current directory; false when that
  // cannot be done here.
  std::function<bool(std::unique_ptr<ReadOnly>&)> set_up;
  std::function<void()> check_left_alone;
  bool directory_unwritable;  // then the next form cannot save either
};

TEST(AnswerFileFailure, TheFormRunsOnAndTheUserIsTold) {
  const std::string old = "old answers\r\n";
  const FailureCase cases[] = {
      {"a read-only file of that name",
       [&](std::unique_ptr<ReadOnly>& guard) {
         std::ofstream("QM_DIST.APP", std::ios::binary) << old;
         guard = std::make_unique<ReadOnly>(
             "QM_DIST.APP", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return !CanOpenForWriting("QM_DIST.APP");
       },
       [&] { EXPECT_EQ(ReadFileBytes("QM_DIST.APP"), old); }, false},
      {"a directory of that name",
       [](std::unique_ptr<ReadOnly>&) { return fs::create_directory("QM_DIST.APP"); },
       [] { EXPECT_TRUE(fs::is_directory("QM_DIST.APP")); }, false},
      {"a directory that is not writable",
       [](std::unique_ptr<ReadOnly>& guard) {
         fs::create_directory("locked");
         fs::current_path("locked");
         guard = std::make_unique<ReadOnly>(".", fs::perms::owner_read | fs::perms::owner_exec);
         return !CanOpenForWriting("PROBE.APP");
       },
       [] { EXPECT_FALSE(fs::exists("QM_DIST.APP")); }, true},
      {"a full disk",
       [](std::unique_ptr<ReadOnly>&) {
         std::error_code ec;
         fs::create_symlink("/dev/full", "QM_DIST.APP", ec);
         return !ec && fs::exists("/dev/full");
       },
       [] { EXPECT_TRUE(fs::is_symlink("QM_DIST.APP")); }, false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    qmtest::ScopedTempDir dir;
    std::unique_ptr<ReadOnly> guard;
    if (!c.set_up(guard)) {
      std::cout << "[  SKIPPED ] " << c.what << ": cannot be produced here\n";
      continue;
    }
    KeyScript keys;
    keys.Pick(AppKind::Dist);
    keys.Answers(AppKind::Dist);
    keys.Type(" ");  // the notice waits for a key
    keys.Pick(AppKind::Prog);
    keys.Answers(AppKind::Prog);
    if (c.directory_unwritable) keys.Type(" ");
    keys.Type("\x1b");
    WholeRun run;
    run.backend.SetKeepFrameContents(true);
    ASSERT_EQ(run.Run(keys), 0) << "the program goes on to its normal end";

    c.check_left_alone();
    if (!c.directory_unwritable) {
      EXPECT_EQ(ReadFileBytes("QM_PROG.APP"), qmtest::ExpectedAnswerFile(AppKind::Prog))
          << "the next form saves as usual";
    }
    // The frames of the Dist form: the notice shows while the questions are
    // still being answered, and labels and echoes go on working.
    const std::string head = qmtest::Cp437(U"·QM· ERROR ■ Cant Save Answer File · QM_DIST.APP");
    const auto& frames = run.backend.Frames();
    std::size_t first_notice = frames.size();
    std::size_t key_notice = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (first_notice == frames.size() && Shows(frames[i].cells, 15, 19, head)) first_notice = i;
      if (Shows(frames[i].cells, 15, 20, "           \xFE Answers NOT Saved, Press a Key..")) {
        key_notice = i;
        break;
      }
    }
    ASSERT_LT(key_notice, frames.size()) << "the notice waits for a key at the end";
    ASSERT_LT(first_notice, key_notice);
    EXPECT_FALSE(Shows(frames[first_notice].cells, 58, 18, "Yes"))
        << "the notice came before the last answer";
    const pc::TextCells& end = frames[key_notice].cells;
    EXPECT_TRUE(Shows(end, 15, 19, head));
    EXPECT_TRUE(Shows(end, 15, 4, "Real Name      \xFE John Smith"));
    EXPECT_TRUE(Shows(end, 15, 12, "Online Meggage \xFE Yes"));
    EXPECT_TRUE(Shows(end, 15, 18, "to Download the newest Releases [Yes/No] \xFE Yes"));
    EXPECT_EQ(end.Attr(15, 19) & 0x70, 0) << "on the frame's black";
  }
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
