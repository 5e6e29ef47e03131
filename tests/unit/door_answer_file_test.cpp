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

#include "core/answer_writer.h"
#include "door/caller_files.h"
#include "host/disk_files.h"
#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

// The door fills its answer file under a temporary name and gives it its
// name at Close; the local front end writes it where it belongs.
TEST(DoorAnswerFile, FilledUnderATemporaryNameOnlyByTheDoor) {
  auto entries = [] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const bool door : {false, true}) {
    SCOPED_TRACE(door ? "the door" : "the local front end");
    qmtest::ScopedTempDir dir;
    host::DiskFiles disk;
    door::CallerFiles caller;
    {
      qm::AppWriter w;
      w.UseFiles(door ? static_cast<pc::FileService&>(caller) : disk);
      ASSERT_TRUE(w.Create("QM_TEST.APP"));
      w.Append(std::string(300, 'x'));  // more than the buffer: bytes reach the disk
      const auto during = entries();
      ASSERT_EQ(during.size(), 1u);
      if (door) {
        EXPECT_NE(during[0], "QM_TEST.APP") << "no half file under the real name";
      } else {
        EXPECT_EQ(during[0], "QM_TEST.APP");
      }
      EXPECT_TRUE(w.Close());
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"QM_TEST.APP"});
    EXPECT_EQ(std::filesystem::file_size("QM_TEST.APP"), 300u);
  }
}

// The door holds the caller's directory open and reaches its files through
// it: a link put in the directory's place after it was opened leads nowhere.
TEST(DoorAnswerFile, TheCallersDirectoryIsTheOneOpenedNotItsName) {
  namespace fs = std::filesystem;
  qmtest::ScopedTempDir top;
  fs::create_directory("caller");
  fs::create_directory("elsewhere");
  std::string error;
  const auto files = door::CallerFiles::Open("caller", &error);
  ASSERT_NE(files, nullptr) << error;
  fs::rename("caller", "moved");
  fs::create_directory_symlink("elsewhere", "caller");
  qm::AppWriter w;
  w.UseFiles(*files);
  ASSERT_TRUE(w.Create("QM_DIST.APP"));
  w.Append("answers");
  EXPECT_TRUE(w.Close());
  EXPECT_EQ(qmtest::ReadFileBytes("moved/QM_DIST.APP"), "answers");
  EXPECT_TRUE(fs::is_empty("elsewhere"));
  EXPECT_EQ(door::CallerFiles::Open("caller", &error), nullptr) << "never through a link";
  EXPECT_NE(error.find("caller: "), std::string::npos) << error;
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
        door::CallerFiles files;
        qm::AppWriter w;
        w.UseFiles(files);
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
  using Way = door::CallerFiles::NoReplaceWay;
  for (const auto way : {Way::kRenameFlag, Way::kLink}) {
    qmtest::ScopedTempDir dir;
    constexpr int kWriters = 4, kFiles = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
      writers.emplace_back([t, way] {
        std::string error;
        const auto files = door::CallerFiles::Open(".", &error, way);
        ASSERT_NE(files, nullptr) << error;
        for (int i = 0; i < kFiles; ++i) {
          const std::string bytes = std::to_string(t) + "_" + std::to_string(i);
          const auto opened = files->Create("QM_DIST.APP");
          ASSERT_GE(opened.handle, 0);
          EXPECT_EQ(files->Write(opened.handle, bytes), 0);
          const auto closed = files->Close(opened.handle, true);
          EXPECT_EQ(closed.error, 0);
          EXPECT_TRUE(closed.kept_as.starts_with("QM_DIST")) << closed.kept_as;
        }
      });
    }
    for (auto& w : writers) w.join();
    std::set<std::string> contents;
    int files = 0;
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.rfind("QM_DIST", 0), 0u) << name;
      EXPECT_FALSE(name.ends_with(".tmp")) << name << ": nothing left under a temporary name";
      contents.insert(qmtest::ReadFileBytes(name));
      ++files;
    }
    EXPECT_EQ(files, kWriters * kFiles);
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(kWriters * kFiles)) << "none overwritten";
    EXPECT_TRUE(fs::exists("QM_DIST.APP") && fs::exists("QM_DIST-100.APP"));
  }
}

TEST(DoorAnswerFile, TemporaryNamesAreNeverTheSame) {
  std::string pid(".");
  pid.append(std::to_string(getpid())).append(".");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string suffix = door::TemporarySuffix();
    EXPECT_TRUE(suffix.starts_with(pid) && suffix.ends_with(".tmp")) << suffix;
    EXPECT_TRUE(seen.insert(suffix).second) << suffix;
  }
}

TEST(DoorAnswerFile, NumberedNamesGoBeforeTheExtension) {
  struct Case {
    const char* name;
    int n;
    const char* want;
  } cases[] = {
      {"QM_DIST.APP", 1, "QM_DIST.APP"},     {"QM_DIST.APP", 2, "QM_DIST-2.APP"},
      {"QM_DIST.APP", 10, "QM_DIST-10.APP"}, {"NOEXT", 3, "NOEXT-3"},
      {".hidden", 2, ".hidden-2"},           {"A.B.APP", 2, "A.B-2.APP"},
  };
  for (const Case& c : cases) EXPECT_EQ(door::NumberedName(c.name, c.n), c.want) << c.name;
}

// A caller who sends one form thousands of times still gets a name for each;
// past the last numbered name there is a clear refusal, and no file is left
// behind to pass for an application cut short.
TEST(DoorAnswerFile, ThousandsOfCopiesGetANameOrAClearRefusal) {
  auto save = [] {
    door::CallerFiles files;
    std::vector<qm::AnswerReport> reports;
    qm::AppWriter w;
    w.UseFiles(files);
    w.SetReports(&reports);
    EXPECT_TRUE(w.Create("QM_DIST.APP"));
    w.Append("answers");
    w.MarkComplete();
    w.Close();
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? qm::AnswerReport{} : reports[0];
  };
  // Links are the cheapest way to take many names (a file system allows a
  // file some tens of thousands of them).
  auto take_names = [](int last) {
    for (int n = 1; n <= last; ++n) {
      const std::string first = door::NumberedName("QM_DIST.APP", n - (n - 1) % 30'000);
      if ((n - 1) % 30'000 == 0) {
        std::ofstream(first) << "an earlier application";
      } else {
        ASSERT_EQ(link(first.c_str(), door::NumberedName("QM_DIST.APP", n).c_str()), 0) << n;
      }
    }
  };
  {
    qmtest::ScopedTempDir dir;
    take_names(10'000);
    const qm::AnswerReport r = save();
    EXPECT_EQ(r.status, qm::AnswerStatus::kComplete) << r.reason;
    EXPECT_EQ(r.path, "QM_DIST-10001.APP");
    EXPECT_EQ(qmtest::ReadFileBytes("QM_DIST-10001.APP"), "answers");
  }
  qmtest::ScopedTempDir dir;
  take_names(door::kMaxNumberedNames);
  const qm::AnswerReport r = save();
  EXPECT_EQ(r.status, qm::AnswerStatus::kFailed);
  EXPECT_EQ(r.path, "QM_DIST.APP");
  EXPECT_EQ(r.reason, "every name from QM_DIST.APP to QM_DIST-99999.APP is taken");
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
    ++entries;
  }
  EXPECT_EQ(entries, static_cast<std::size_t>(door::kMaxNumberedNames))
      << "nothing left under a temporary name";
}

}  // namespace
