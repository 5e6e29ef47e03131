// qmanswers over an answer directory as the door leaves it: every form, a
// caller who hung up, a second application by one caller, a hostile handle,
// and things that are not applications. Outputs are compared with reviewed
// golden files (QM_UPDATE_GOLDENS=1 writes them anew).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/form_scripts.h"
#include "sysop/caller_record.h"
#include "sysop/command.h"

namespace {

namespace fs = std::filesystem;
using qm::AppKind;

constexpr std::time_t kFirstCall = 1798761600;  // 2027-01-01 00:00 UTC
const std::string kHostileHandle = "\x1b]0;owned\x07\x1b[2J\"$(rm -rf ~)\" \x9b";

void Put(const fs::path& path, const std::string& bytes, std::time_t when) {
  std::ofstream(path, std::ios::binary) << bytes;
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
  bytes.replace(bytes.find(from), from.size(), to);
  return bytes;
}

class SysopTree : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    root_ = fs::temp_directory_path() / ("qm-sysop-" + std::to_string(getpid()));
    fs::remove_all(root_);
    answers_ = root_ / "answers";
    const fs::path zephyr = answers_ / "1-Zephyr-8e2b6f1e0c7a9d31";
    const fs::path cutoff = answers_ / "2-Cutoff-5a1c9e77d2b04f60";
    const fs::path hostile = answers_ / "0-___0_owned_____2J___rm_-rf_______-c0ffee0123456789";
    for (const auto& dir : {zephyr, cutoff, hostile, answers_ / "3-Linked-0000000000000000"}) {
      fs::create_directories(dir);
    }
    ASSERT_TRUE(sysop::WriteCallerRecord(zephyr, {1, "Zephyr"}));
    ASSERT_TRUE(sysop::WriteCallerRecord(hostile, {0, kHostileHandle}));
    // Zephyr applied for every kind, a minute apart, then for Dist again.
    for (int k = 0; k < qm::kAppKinds; ++k) {
      const auto kind = static_cast<AppKind>(k);
      Put(zephyr / qmtest::AnswerFileName(kind), qmtest::ExpectedAnswerFile(kind),
          kFirstCall + 60 * k);
    }
    const std::string dist = qmtest::ExpectedAnswerFile(AppKind::Dist);
    Put(zephyr / "QM_DIST-2.APP", Replaced(dist, "Springfield", "Shelbyville"), kFirstCall + 3600);
    // Cutoff hung up in the middle of the fourth answer.
    Put(cutoff / "QM_DIST.APP", dist.substr(0, dist.find("555-123")), kFirstCall + 1800);
    // The hostile caller typed escapes and spreadsheet formulas.
    std::string evil = Replaced(dist, "John Smith", "\x1b[31mRed\x07 \x1b]52;c;cm0gLXJmIH4=\x07");
    evil = Replaced(evil, "Zephyr", "=HYPERLINK(\"http://x\",\"y\")");
    evil = Replaced(evil, "12/345", "-1+2");
    Put(hostile / "QM_DIST.APP", evil, kFirstCall + 2400);
    // Not applications: the hook's log, a file being written, other files,
    // links to an answer file and to a caller's directory.
    Put(answers_ / "on-answer.log", "2027-01-01 node 1 ...\n", kFirstCall);
    Put(zephyr / "QM_DIST.APP.4242.tmp", dist.substr(0, 100), kFirstCall + 9000);
    Put(zephyr / "notes.txt", "sysop notes\n", kFirstCall + 9000);
    fs::create_symlink(zephyr / "QM_DIST.APP",
                       answers_ / "3-Linked-0000000000000000" / "QM_DIST.APP");
    fs::create_directory_symlink(zephyr, answers_ / "4-Alias-0000000000000000");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs qmanswers; the temporary directory's name is replaced by ANSWERS.
  std::string Run(std::vector<std::string> args, int want_code = 0) {
    args.insert(args.begin(), {"--answers", answers_.string()});
    std::string out, err;
    EXPECT_EQ(sysop::RunAnswersCommand(args, &out, &err), want_code) << err;
    const std::string real = fs::canonical(answers_).string();
    for (std::size_t at; (at = out.find(real)) != std::string::npos;) {
      out.replace(at, real.size(), "ANSWERS");
    }
    return out;
  }

  void ExpectGolden(const std::string& got, const std::string& name) {
    const fs::path golden = fs::path(QM_FIXTURE_DIR) / "sysop" / name;
    if (std::getenv("QM_UPDATE_GOLDENS") != nullptr) std::ofstream(golden, std::ios::binary) << got;
    EXPECT_TRUE(got == qmtest::ReadFileBytes(golden)) << name << ":\n" << got;
    EXPECT_EQ(got.find_first_of("\x1b\x07"), std::string::npos) << name;
  }

  fs::path root_, answers_;
};

TEST_F(SysopTree, ListShowsEveryApplicationNewestFirst) {
  ExpectGolden(Run({"list"}), "list.txt");
  ExpectGolden(Run({"list", "--json"}), "list.jsonl");
}

TEST_F(SysopTree, ExportHasOneFieldPerQuestion) {
  ExpectGolden(Run({"export", "--format", "csv"}), "export.csv");
  ExpectGolden(Run({"export", "--format", "json", "--form", "dist"}), "export-dist.jsonl");
}

TEST_F(SysopTree, ShowPrintsTheApplicationAsUtf8) {
  ExpectGolden(Run({"show", (answers_ / "0-___0_owned_____2J___rm_-rf_______-c0ffee0123456789" /
                             "QM_DIST.APP")
                                .string()}),
               "show-hostile-dist.txt");
  const fs::path comp = answers_ / "1-Zephyr-8e2b6f1e0c7a9d31" / "QM_COMP.APP";
  ExpectGolden(Run({"show", comp.string()}), "show-comp.txt");
  EXPECT_EQ(Run({"show", "--raw", comp.string()}), qmtest::ExpectedAnswerFile(AppKind::Comp));
}

TEST_F(SysopTree, FiltersPickTheApplications) {
  auto rows = [&](std::vector<std::string> filter) {
    filter.insert(filter.begin(), "list");
    filter.push_back("--json");
    const std::string out = Run(filter);
    return std::count(out.begin(), out.end(), '\n');
  };
  EXPECT_EQ(rows({}), 10);
  EXPECT_EQ(rows({"--form", "DIST"}), 4);
  EXPECT_EQ(rows({"--form", "qm_comp.app"}), 1);
  EXPECT_EQ(rows({"--caller", "1"}), 8);
  EXPECT_EQ(rows({"--caller", "zEPHYR"}), 8);
  EXPECT_EQ(rows({"--caller", "cutoff"}), 1);  // known by its directory's name
  EXPECT_EQ(rows({"--caller", kHostileHandle}), 1);
  EXPECT_EQ(rows({"--since", "2027-01-01 00:30"}), 3);
  EXPECT_EQ(rows({"--since", "2027-01-01T00:30:01", "--form", "dist"}), 2);
  EXPECT_EQ(rows({"--since", "2027-01-02"}), 0);
  for (const char* bad : {"--since=2027", "--form"}) {
    std::string out, err;
    EXPECT_EQ(sysop::RunAnswersCommand({"list", bad}, &out, &err), 2) << bad;
  }
  std::string out, err;
  // A date outside its fields' ranges is refused, saying what a date is.
  for (const char* bad : {"yesterday", "2027-13-01", "2027-02-32", "2027-01-01 24:00",
                          "99999-01-01", "2027-01-01x"}) {
    err.clear();
    EXPECT_EQ(sysop::RunAnswersCommand({"list", "--since", bad}, &out, &err), 2) << bad;
    EXPECT_NE(err.find("must be a date, YYYY-MM-DD"), std::string::npos) << err;
  }
  EXPECT_EQ(sysop::RunAnswersCommand({"export"}, &out, &err), 2);
  EXPECT_EQ(sysop::RunAnswersCommand({"--answers", (root_ / "none").string(), "list"}, &out, &err),
            1);
}

// A door killed mid-form (SIGKILL, a power cut) leaves its temporary file:
// once its process is gone it is an interrupted application, listed and
// exported with the answers it holds; one still being written is not.
TEST_F(SysopTree, AnInterruptedApplicationIsListedOnceItsWriterIsGone) {
  const fs::path cutoff = answers_ / "2-Cutoff-5a1c9e77d2b04f60";
  const std::string dist = qmtest::ExpectedAnswerFile(AppKind::Dist);
  const std::string gone = "QM_PROG.APP.999999999.0123456789abcdef.tmp";  // above any pid
  const std::string alive = "QM_DIST.APP." + std::to_string(getpid()) + ".00000000000000ff.tmp";
  Put(cutoff / gone, qmtest::ExpectedAnswerFile(AppKind::Prog).substr(0, 2000), kFirstCall + 7200);
  Put(cutoff / alive, dist.substr(0, 1000), kFirstCall + 7300);
  const std::string list = Run({"list", "--caller", "cutoff"});
  EXPECT_NE(list.find("QM_PROG.APP  interrupted"), std::string::npos) << list;
  EXPECT_NE(list.find(gone), std::string::npos) << list;
  EXPECT_EQ(list.find(alive), std::string::npos) << "still being written:\n" << list;
  const std::string json = Run({"export", "--format", "json", "--form", "prog"});
  EXPECT_NE(json.find("\"status\":\"interrupted\""), std::string::npos) << json;
  EXPECT_NE(json.find("Cutoff"), std::string::npos) << json;
}

// A file planted in a caller's directory under an answer file's name but far
// larger than any form writes is reported, never read whole: qmanswers holds
// one small file at a time however many such files there are.
TEST_F(SysopTree, AFileFarLargerThanAnyFormIsReportedNotRead) {
  const fs::path cutoff = answers_ / "2-Cutoff-5a1c9e77d2b04f60";
  Put(cutoff / "QM_DIST-2.APP", std::string(100 * 1024, 'x'), kFirstCall + 7200);
  std::string out, err;
  EXPECT_EQ(sysop::RunAnswersCommand({"--answers", answers_.string(), "list"}, &out, &err), 1);
  EXPECT_NE(err.find("QM_DIST-2.APP: File too large"), std::string::npos) << err;
  EXPECT_EQ(out.find("Cutoff-5a1c9e77d2b04f60/QM_DIST-2.APP"), std::string::npos) << out;
  EXPECT_NE(out.find("QM_DIST.APP"), std::string::npos) << "the rest is listed:\n" << out;
}

// show --raw writes a caller's bytes as stored, escape sequences and all: to a
// terminal only when asked twice.
TEST_F(SysopTree, ShowRawRefusesATerminalUnlessForced) {
  const std::string comp = (answers_ / "1-Zephyr-8e2b6f1e0c7a9d31" / "QM_COMP.APP").string();
  const std::string stored = qmtest::ExpectedAnswerFile(AppKind::Comp);
  struct Row {
    std::vector<std::string> args;
    bool terminal;
    int code;
    bool bytes;
  };
  const std::vector<Row> table = {
      {{"show", "--raw", comp}, false, 0, true},
      {{"show", "--raw", comp}, true, 2, false},
      {{"show", "--raw", "--force", comp}, true, 0, true},
      {{"show", comp}, true, 0, false},
  };
  for (const Row& row : table) {
    std::string out, err;
    std::vector<std::string> args = row.args;
    args.insert(args.begin(), {"--answers", answers_.string()});
    EXPECT_EQ(sysop::RunAnswersCommand(args, &out, &err, row.terminal), row.code) << err;
    EXPECT_EQ(out == stored, row.bytes) << args[3];
    if (row.code == 2) {
      EXPECT_NE(err.find("> FILE"), std::string::npos) << err;
      EXPECT_NE(err.find("--force"), std::string::npos) << err;
    }
  }
}

// The note of who the caller is: a full disk may leave it empty or cut short
// (or someone may plant a link there); the next call writes it whole, so the
// handle is never lost to the directory's safe name.
TEST(SysopCallerRecord, ANoteLeftBrokenIsWrittenWholeNextTime) {
  qmtest::ScopedTempDir dir;
  const sysop::CallerRecord caller{42, "Zo\xc3\xab \xce\xa9"};
  const fs::path note = dir.path() / sysop::kCallerRecordName;
  const fs::path outside = dir.path() / "outside";
  struct Row {
    const char* what;
    std::function<void()> leave;
  };
  const std::vector<Row> table = {
      {"nothing", [] {}},
      {"an empty note", [&] { std::ofstream(note) << ""; }},
      {"a note cut short", [&] { std::ofstream(note) << "42\nZo\xc3"; }},
      {"a link", [&] { fs::create_symlink(outside, note); }},
  };
  for (const Row& row : table) {
    fs::remove(note);
    std::ofstream(outside) << "outside";
    row.leave();
    EXPECT_TRUE(sysop::WriteCallerRecord(dir.path(), caller)) << row.what;
    const auto read = sysop::ReadCallerRecord(dir.path());
    ASSERT_TRUE(read.has_value()) << row.what;
    EXPECT_EQ(read->handle, caller.handle) << row.what;
    EXPECT_EQ(read->user_number, 42) << row.what;
    EXPECT_FALSE(fs::is_symlink(note)) << row.what;
    EXPECT_EQ(qmtest::ReadFileBytes(outside), "outside") << row.what;
  }
  // A whole note stays as it is: a directory belongs to one caller.
  EXPECT_TRUE(sysop::WriteCallerRecord(dir.path(), {7, "Someone Else"}));
  EXPECT_EQ(sysop::ReadCallerRecord(dir.path())->handle, caller.handle);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".qm-caller", "outside"})) << "no temporary left";
}

}  // namespace
