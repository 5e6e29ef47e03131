// The answer files as the door keeps them: filled under a temporary name,
// never put over a file already there, and one name for each of several
// nodes finishing at once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "forms/answer_file.h"
#include "host/disk_files.h"
#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

// For the door the answer file is filled under a temporary name and renamed
// into place at Close; without the option it is written where it belongs.
TEST(DoorAnswerFile, RenamedIntoPlaceOnlyWhenAsked) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qmdoor_answer_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "QM_TEST.APP").string();
  auto entries = [&dir] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const bool rename : {false, true}) {
    {
      qm::AppWriter w;
      w.UseFiles(qmtest::Disk());
      w.SetRenameIntoPlace(rename);
      ASSERT_TRUE(w.Create(name));
      w.Append(std::string(300, 'x'));  // more than the buffer: bytes reach the disk
      const auto during = entries();
      ASSERT_EQ(during.size(), 1u);
      if (rename) {
        EXPECT_NE(during[0], "QM_TEST.APP") << "no half file under the real name";
      } else {
        EXPECT_EQ(during[0], "QM_TEST.APP");
      }
      EXPECT_TRUE(w.Close());
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"QM_TEST.APP"});
    EXPECT_EQ(std::filesystem::file_size(name), 300u);
    std::filesystem::remove(name);
  }
  std::filesystem::remove_all(dir);
}

// The door's answer files: a new file never replaces one already there,
// whatever stands in the way, and a failed write leaves nothing behind.
TEST(DoorAnswerFile, NeverReplacesNeverFollowsAndDropsAFailedWrite) {
  namespace fs = std::filesystem;
  using qm::AnswerStatus;
  auto put = [](const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  };
  struct Case {
    const char* what;
    std::function<void()> before;
    bool complete;
    std::size_t bytes;  // written by the new run
    rlim_t file_size_limit;
    AnswerStatus want_status;
    std::string want_path;                                  // the report's
    std::vector<std::pair<std::string, std::string>> want;  // every entry and its bytes
  };
  const std::string outside =
      (fs::temp_directory_path() / ("qm_outside_" + std::to_string(getpid()))).string();
  const std::string n300(300, 'n');
  const std::vector<Case> cases = {
      {"an empty directory",
       [] {},
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST.APP",
       {{"QM_DIST.APP", n300}}},
      {"an earlier complete file",
       [&] { put("QM_DIST.APP", "old"); },
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST-2.APP",
       {{"QM_DIST-2.APP", n300}, {"QM_DIST.APP", "old"}}},
      {"two earlier files",
       [&] {
         put("QM_DIST.APP", "one");
         put("QM_DIST-2.APP", "two");
       },
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST-3.APP",
       {{"QM_DIST-2.APP", "two"}, {"QM_DIST-3.APP", n300}, {"QM_DIST.APP", "one"}}},
      {"a half form after a complete one",
       [&] { put("QM_DIST.APP", "old"); },
       false,
       300,
       RLIM_INFINITY,
       AnswerStatus::kPartial,
       "QM_DIST-2.APP",
       {{"QM_DIST-2.APP", n300}, {"QM_DIST.APP", "old"}}},
      {"a full disk after a complete file",
       [&] { put("QM_DIST.APP", "old"); },
       true,
       300,
       200,
       AnswerStatus::kFailed,
       "QM_DIST.APP",
       {{"QM_DIST.APP", "old"}}},
      {"a link planted at the name",
       [&] { fs::create_symlink(outside, "QM_DIST.APP"); },
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST-2.APP",
       {{"QM_DIST-2.APP", n300}, {"QM_DIST.APP", "(link)"}}},
      {"a link planted at the old temporary name",
       [&] { fs::create_symlink(outside, "QM_DIST.APP." + std::to_string(getpid()) + ".tmp"); },
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST.APP",
       {{"QM_DIST.APP", n300}, {"QM_DIST.APP." + std::to_string(getpid()) + ".tmp", "(link)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(outside, "outside");
    {
      qmtest::ScopedTempDir dir;
      c.before();
      std::vector<qm::AnswerReport> reports;
      {
        qm::AppWriter w;
        w.UseFiles(qmtest::Disk());
        w.SetRenameIntoPlace(true);
        w.SetNeverReplace(true);
        w.SetReports(&reports);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = c.file_size_limit;
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // as qmdoor does
        ASSERT_TRUE(w.Create("QM_DIST.APP"));
        w.Append(std::string(c.bytes, 'n'));
        if (c.complete) w.MarkComplete();
        w.Close();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
      }
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].status, c.want_status);
      EXPECT_EQ(reports[0].path, c.want_path);
      EXPECT_EQ(reports[0].reason.empty(), c.want_status != AnswerStatus::kFailed);
      std::vector<std::pair<std::string, std::string>> got;
      for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        got.emplace_back(name, e.is_symlink() ? "(link)" : qmtest::ReadFileBytes(name));
      }
      if (c.want_status != AnswerStatus::kFailed) {
        EXPECT_EQ(fs::symlink_status(c.want_path).permissions() & fs::perms::others_all,
                  fs::perms::none);
      }
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.want);
    }
    EXPECT_EQ(qmtest::ReadFileBytes(outside), "outside") << "nothing written through a link";
  }
  fs::remove(outside);
}

// Two nodes finishing at the same instant get two names, whether the file
// system takes the no-replace flag or only links (NFS).
TEST(DoorAnswerFile, WritersAtOnceNeverShareANameEitherWay) {
  namespace fs = std::filesystem;
  using Way = host::DiskFiles::NoReplaceWay;
  for (const auto way : {Way::kRenameFlag, Way::kLink}) {
    qmtest::ScopedTempDir dir;
    constexpr int kWriters = 4, kFiles = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
      writers.emplace_back([t, way] {
        for (int i = 0; i < kFiles; ++i) {
          std::string tmp = "t";
          tmp.append(std::to_string(t)).append("_").append(std::to_string(i));
          std::ofstream(tmp, std::ios::binary) << tmp;
          int error = 0;
          host::DiskFiles disk(way);
          EXPECT_FALSE(qm::PlaceWithoutReplacing(disk, tmp, "QM_DIST.APP", &error).empty());
        }
      });
    }
    for (auto& w : writers) w.join();
    std::set<std::string> contents;
    int files = 0;
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.rfind("QM_DIST", 0), 0u) << name << ": nothing left under a temporary name";
      contents.insert(qmtest::ReadFileBytes(name));
      ++files;
    }
    EXPECT_EQ(files, kWriters * kFiles);
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(kWriters * kFiles)) << "none overwritten";
    EXPECT_TRUE(fs::exists("QM_DIST.APP") && fs::exists("QM_DIST-100.APP"));
  }
}

}  // namespace
