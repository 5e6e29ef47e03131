// The answer files of whole runs: a file that cannot be saved (the form runs
// on and the user is told), and what the front end hears of every file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "driver/answer_summary.h"
#include "driver/program.h"
#include "host/disk_files.h"
#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using qm::AppKind;
using qmtest::KeyScript;
using qmtest::ReadFileBytes;
using qmtest::TestMachine;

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
    TestMachine t({.files_on_disk = true});
    ASSERT_EQ(qmtest::RunScript(t, keys), 0) << "the program goes on to its normal end";

    c.check_left_alone();
    if (!c.directory_unwritable) {
      EXPECT_EQ(ReadFileBytes("QM_PROG.APP"), qmtest::ExpectedAnswerFile(AppKind::Prog))
          << "the next form saves as usual";
    }
    // The frames of the Dist form: the notice shows while the questions are
    // still being answered, and labels and echoes go on working.
    const std::string head = qmtest::Cp437(U"·QM· ERROR ■ Cant Save Answer File · QM_DIST.APP");
    const auto& frames = t.backend.Frames();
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

// A form run to its end, one broken off, and one whose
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
    if (c.break_off) keys.Then([](qmtest::HeadlessBackend& b) { b.Break(); });
    if (c.blocked) keys.Type(" ");  // the key the save notice asks for
    keys.Type("\x1b");
    TestMachine t({.files_on_disk = true});
    t.backend.SetIdleLimit(5000);
    std::vector<qm::AnswerReport> reports;
    qm::RunOptions options;
    options.answer_reports = &reports;
    qmtest::RunScript(t, keys, options);
    EXPECT_EQ(qm::AnswerSummary(reports), std::vector<std::string>{c.line});
  }
}

}  // namespace

namespace {

// The disk of the user's own front end keeps the file a form is about to replace: a
// plain file moves to NAME.BAK (over an older one) byte for byte, while
// anything else at the name (a directory, a link) is left where it stands.
TEST(KeptAnswerFiles, APlainFileAboutToBeReplacedMovesToTheBackupName) {
  const std::string earlier = "the finished answers\r\n";
  enum class Stands { kNothing, kPlainFile, kPlainFileAndOldBackup, kDirectory, kLink };
  const struct {
    const char* name;
    Stands stands;
    bool kept;
    std::string line;
  } cases[] = {
      {"nothing there", Stands::kNothing, false, "Answers saved in QM_DIST.APP"},
      {"a plain file", Stands::kPlainFile, true, "QM_DIST.BAK holds what QM_DIST.APP held before"},
      {"an older backup too", Stands::kPlainFileAndOldBackup, true,
       "QM_DIST.BAK holds what QM_DIST.APP held before"},
      {"a directory", Stands::kDirectory, false,
       "QM_DIST.APP could not be written: Is a directory"},
      {"a link", Stands::kLink, false, "Answers saved in QM_DIST.APP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qmtest::ScopedTempDir dir;
    const fs::path app = dir.path() / "QM_DIST.APP", bak = dir.path() / "QM_DIST.BAK";
    if (c.stands == Stands::kPlainFile || c.stands == Stands::kPlainFileAndOldBackup) {
      std::ofstream(app, std::ios::binary) << earlier;
    }
    if (c.stands == Stands::kPlainFileAndOldBackup) std::ofstream(bak) << "older";
    if (c.stands == Stands::kDirectory) fs::create_directory(app);
    if (c.stands == Stands::kLink) fs::create_symlink("elsewhere.txt", app);
    KeyScript keys;
    keys.Pick(AppKind::Dist);
    keys.Answers(AppKind::Dist);
    if (c.stands == Stands::kDirectory) keys.Type(" ");  // the key the save notice asks for
    keys.Type("\x1b");
    host::DiskFiles disk(host::DiskFiles::Earlier::kKept);
    TestMachine t;
    t.backend.UseFiles(disk);
    t.backend.SetIdleLimit(5000);
    std::vector<qm::AnswerReport> reports;
    qm::RunOptions options;
    options.answer_reports = &reports;
    qmtest::RunScript(t, keys, options);
    const std::vector<std::string> lines = qm::AnswerSummary(reports);
    EXPECT_EQ(lines.back(), c.line);
    EXPECT_EQ(fs::exists(bak), c.kept || c.stands == Stands::kPlainFileAndOldBackup);
    if (c.kept) {
      EXPECT_EQ(ReadFileBytes(bak), earlier);
    }
    if (c.stands == Stands::kDirectory) {
      EXPECT_TRUE(fs::is_directory(app));
    }
    if (c.stands == Stands::kLink) {
      EXPECT_TRUE(fs::is_symlink(app));
    }
  }
}

}  // namespace
