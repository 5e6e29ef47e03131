#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "forms/answer_file.h"
#include "host/door_backend.h"
#include "host/door_caller_dir.h"
#include "host/door_drop_file.h"
#include "host/door_keys.h"
#include "host/door_options.h"
#include "host/door_screen.h"
#include "pc/cp437.h"
#include "pc/dac.h"
#include "pc/text_cells.h"
#include "support/ansi_screen.h"
#include "support/form_scripts.h"

namespace {

using host::DoorKeyDecoder;
using host::DoorScreen;
using host::DoorScreenMode;
using pc::KeyStroke;

TEST(DoorDropFile, ReadsEveryFieldWithEitherLineEnd) {
  for (const char* eol : {"\r\n", "\n"}) {
    std::string text;
    for (const char* line : {"2", "7", "115200", "Mystic 1.12", "42", "Ada Lovelace", "Countess",
                             "20", "37", "1", "3"}) {
      text += std::string(line) + eol;
    }
    const auto d = host::ParseDoor32Sys(text);
    ASSERT_TRUE(d.has_value()) << "line end " << (eol[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(d->comm_type, host::DropFile::kTelnet);
    EXPECT_EQ(d->handle, 7);
    EXPECT_EQ(d->baud, 115200);
    EXPECT_EQ(d->bbs_name, "Mystic 1.12");
    EXPECT_EQ(d->user_number, 42);
    EXPECT_EQ(d->real_name, "Ada Lovelace");
    EXPECT_EQ(d->alias, "Countess");
    EXPECT_EQ(d->security_level, 20);
    EXPECT_EQ(d->minutes_left, 37);
    EXPECT_EQ(d->emulation, 1);
    EXPECT_EQ(d->node, 3);
  }
}

TEST(DoorDropFile, ShortOrDamagedFiles) {
  const auto short_file = host::ParseDoor32Sys("0\r\n0\r\n");
  ASSERT_TRUE(short_file.has_value());
  EXPECT_EQ(short_file->comm_type, host::DropFile::kLocal);
  EXPECT_EQ(short_file->alias, "");
  EXPECT_EQ(short_file->minutes_left, 0);
  for (const char* bad : {"", "2\r\n", "telnet\r\n5\r\n", "2\r\nfive\r\n"}) {
    EXPECT_FALSE(host::ParseDoor32Sys(bad).has_value()) << bad;
  }
  EXPECT_FALSE(host::ReadDoor32Sys("/nonexistent/DOOR32.SYS").has_value());
}

TEST(DoorCallerDir, NamesAreSafeBoundedAndNeverShared) {
  const std::vector<std::string> handles = {"Countess",
                                            "a/b",
                                            "a_b",
                                            "a.b",
                                            "..",
                                            "../..",
                                            "/etc/passwd",
                                            "x\x01y",
                                            "x\ny",
                                            "\x1b[2J",
                                            std::string(200, 'z'),
                                            std::string(200, 'z') + "!",
                                            "",
                                            " ",
                                            "\xff\xfe",
                                            "."};
  std::set<std::string> names;
  for (const std::string& h : handles) {
    const std::string name = host::CallerDirName(0, h);
    EXPECT_EQ(name.find('/'), std::string::npos) << h;
    EXPECT_EQ(name.find(".."), std::string::npos) << h;
    EXPECT_NE(name, ".");
    EXPECT_LE(name.size(), host::kCallerNameChars + 20) << h;
    for (char c : name) EXPECT_TRUE(c > 0x20 && c < 0x7f) << h;
    names.insert(name);
    EXPECT_EQ(name, host::CallerDirName(0, h)) << "the same caller comes back to the same place";
  }
  EXPECT_EQ(names.size(), handles.size());
  EXPECT_NE(host::CallerDirName(1, "Countess"), host::CallerDirName(2, "Countess"));
  EXPECT_EQ(host::CallerDirName(42, "Countess").rfind("42-Countess-", 0), 0u);
}

TEST(DoorCallerDir, MakesTheDirectoryAndRefusesAFileInTheWay) {
  const auto base =
      std::filesystem::temp_directory_path() / ("qmdoor_dir_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(base);
  std::string error;
  const std::string dir = host::MakeCallerDir(base.string(), "7-x-0", &error);
  ASSERT_FALSE(dir.empty()) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(host::MakeCallerDir(base.string(), "7-x-0", &error), dir) << "exists already";
  {
    std::FILE* f = std::fopen((base / "file").c_str(), "w");
    std::fclose(f);
  }
  EXPECT_TRUE(host::MakeCallerDir(base.string(), "file", &error).empty());
  // The sysop's answers directory may be a link to one; a caller's may not.
  const auto linked = base.string() + "-link";
  std::filesystem::create_directory_symlink(base, linked);
  EXPECT_EQ(host::MakeCallerDir(linked, "7-x-0", &error), linked + "/7-x-0") << error;
  std::filesystem::create_directory_symlink(base / "7-x-0", base / "8-y-0");
  EXPECT_TRUE(host::MakeCallerDir(base.string(), "8-y-0", &error).empty());
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_FALSE(host::EnterCallerDir((base / "8-y-0").string(), &error)) << "never through a link";
  std::filesystem::remove(linked);
  std::filesystem::remove_all(base);
}

// What the door makes of a drop file and its command line.
TEST(DoorOptions, DropFileAndCommandLineGiveTheSession) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("qmdoor_options_" + std::to_string(getpid()) + ".sys");
  auto session = [&path](const std::string& drop, std::vector<std::string> args,
                         std::string* error = nullptr) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(drop.data(), 1, drop.size(), f);
    std::fclose(f);
    args.insert(args.begin(), {"-d", path.string()});
    const auto options = host::ParseDoorOptions(args, error);
    EXPECT_TRUE(options.has_value());
    return host::ResolveDoorSession(*options, error);
  };
  const std::string open_fd = std::to_string(STDERR_FILENO);
  {
    const auto s = session(
        "2\r\n" + open_fd + "\r\n38400\r\nBBS\r\n9\r\nA B\r\nab\r\n1\r\n15\r\n1\r\n4\r\n", {});
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->telnet);
    EXPECT_EQ(s->in_fd, STDERR_FILENO);
    EXPECT_TRUE(s->detect) << "the terminal type chooses the screen";
    EXPECT_EQ(s->timing.time_left_ns, 15LL * 60 * 1'000'000'000);
    EXPECT_EQ(s->timing.bytes_per_second, 3840);
    EXPECT_EQ(s->caller.node, 4);
  }
  {
    const auto s = session("2\r\n" + open_fd + "\r\n0\r\n",
                           {"--time-left", "2.5", "--output", "ansi", "--no-telnet"});
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->telnet);
    EXPECT_FALSE(s->detect);
    EXPECT_FALSE(s->mode.utf8);
    EXPECT_EQ(s->timing.time_left_ns, 2'500'000'000);
    EXPECT_EQ(s->timing.bytes_per_second, 0);
  }
  {
    const auto s = session("0\r\n0\r\n", {"--alias", "Zed", "--output", "utf8"});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->in_fd, 0);
    EXPECT_EQ(s->out_fd, 1);
    EXPECT_FALSE(s->telnet);
    EXPECT_TRUE(s->mode.utf8 && s->mode.truecolor);
    EXPECT_EQ(s->caller.alias, "Zed");
    EXPECT_EQ(s->timing.time_left_ns, 0) << "no minutes, no limit";
  }
  std::string error;
  for (const char* comm : {"3", "7", "-1"}) {
    EXPECT_FALSE(session(std::string(comm) + "\r\n" + open_fd + "\r\n", {}, &error).has_value())
        << "comm type " << comm;
    EXPECT_NE(error.find("comm type"), std::string::npos) << error;
  }
  EXPECT_FALSE(session("2\r\n987\r\n", {}, &error).has_value()) << "a handle that is not open";
  EXPECT_NE(error.find("987"), std::string::npos);
  std::filesystem::remove(path);
  EXPECT_FALSE(host::ParseDoorOptions({"--idle", "soon"}, &error).has_value());
  EXPECT_FALSE(host::ParseDoorOptions({"--output", "rip"}, &error).has_value());
  EXPECT_FALSE(host::ResolveDoorSession(host::DoorOptions{}, &error).has_value());
}

TEST(DoorScreenMode, TheTerminalTypeChoosesTheScreen) {
  const DoorScreenMode bbs{}, with_palette{false, false, true, true};
  struct Case {
    const char* type;
    DoorScreenMode base;
    bool utf8, truecolor, palette;
  } cases[] = {
      {"ANSI", bbs, false, false, false},         {"", bbs, false, false, false},
      {"VT100", bbs, false, false, false},        {"SyncTERM", bbs, false, false, true},
      {"XTERM-256COLOR", bbs, true, true, false}, {"tmux-256color", bbs, true, true, false},
      {"screen", bbs, true, true, false},         {"foo-direct", bbs, true, true, false},
      {"xterm", with_palette, true, false, true}, {"ANSI", with_palette, false, false, true},
  };
  for (const Case& c : cases) {
    const DoorScreenMode m = host::ModeForTerminalType(c.type, c.base);
    EXPECT_EQ(m.utf8, c.utf8) << c.type;
    EXPECT_EQ(m.truecolor, c.truecolor) << c.type;
    EXPECT_EQ(m.palette, c.palette) << c.type;
  }
}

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
  for (const auto way : {qm::NoReplaceWay::kRenameFlag, qm::NoReplaceWay::kLink}) {
    qmtest::ScopedTempDir dir;
    constexpr int kWriters = 4, kFiles = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
      writers.emplace_back([t, way] {
        for (int i = 0; i < kFiles; ++i) {
          const std::string tmp = "t" + std::to_string(t) + "_" + std::to_string(i);
          std::ofstream(tmp, std::ios::binary) << tmp;
          int error = 0;
          EXPECT_FALSE(qm::PlaceWithoutReplacing(tmp, "QM_DIST.APP", way, &error).empty());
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

struct KeyCase {
  const char* name;
  std::vector<std::string> feeds;  // arriving one after another
  std::vector<KeyStroke> want;
  bool utf8 = false;
};

TEST(DoorKeys, CallerBytesBecomeBiosKeys) {
  const KeyStroke enter{13, 0x1C}, bs{8, 0x0E}, up{0, 72}, down{0, 80}, left{0, 75}, right{0, 77},
      home{0, 71}, end{0, 79}, del{0, 83}, a{'a', 0x1E};
  const KeyCase cases[] = {
      {"CR", {"\r"}, {enter}},
      {"CR LF", {"\r\n"}, {enter}},
      {"CR NUL", {std::string("\r\0", 2)}, {enter}},
      {"CR then LF later", {"\r", "\n"}, {enter}},
      {"lone LF", {"\n"}, {enter}},
      {"two Enters", {"\r\n\r\n"}, {enter, enter}},
      {"CR CR", {"\r\r"}, {enter, enter}},
      {"Backspace 8 and 127", {"\x08\x7f"}, {bs, bs}},
      {"ANSI arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {up, down, right, left}},
      {"VT100 application arrows", {"\x1bOA\x1bOB"}, {up, down}},
      {"split sequence", {"\x1b", "[", "B"}, {down}},
      {"xterm Ctrl-Up is the PC's", {"\x1b[1;5A"}, {{0, 0x8D}}},
      {"Home End Delete", {"\x1b[H\x1b[F\x1b[3~\x1b[1~\x1b[4~"}, {home, end, del, home, end}},
      {"Ctrl-\\ and the lock keys stay with the caller", {"\x1c\x1b[18~a"}, {a}},
      {"CR NUL split", {"\r", std::string("\0", 1), "a"}, {enter, a}},
      {"unknown sequence swallowed", {"\x1b[99zq"}, {{'q', 0x10}}},
      {"letters", {"a"}, {a}},
      {"CP437 byte passes", {"\x82"}, {{0x82, 0}}},
      {"UTF-8 becomes CP437", {"\xc3\xa9"}, {{0x82, 0}}, true},
      {"UTF-8 split", {"\xc3", "\xa9"}, {{0x82, 0}}, true},
  };
  for (const KeyCase& c : cases) {
    DoorKeyDecoder d(c.utf8);
    std::vector<KeyStroke> got;
    for (const std::string& f : c.feeds) {
      d.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), 0, got);
    }
    d.Expire(DoorKeyDecoder::kEscapeTimeoutNs, got);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(DoorKeys, LoneEscWaitsBrieflyForTheRestOfASequence) {
  DoorKeyDecoder d;
  std::vector<KeyStroke> got;
  d.Feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, 1000, got);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(d.Deadline(), 1000 + DoorKeyDecoder::kEscapeTimeoutNs);
  d.Expire(1000 + DoorKeyDecoder::kEscapeTimeoutNs - 1, got);
  EXPECT_TRUE(got.empty());
  d.Expire(1000 + DoorKeyDecoder::kEscapeTimeoutNs, got);
  EXPECT_EQ(got, (std::vector<KeyStroke>{{27, 0x01}}));
  EXPECT_EQ(d.Deadline(), -1);
}

// A screen that uses every text colour, bright foregrounds, the block glyphs
// and the bottom-right cell.
pc::TextCells Sample() {
  pc::TextCells cells;
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const int n = x + y * 7;
      cells.Char(x, y) = static_cast<uint8_t>("AbZ\xdb\xb1\xc4\xfa 9"[n % 9]);
      cells.Attr(x, y) = static_cast<uint8_t>(((n / 3) % 16) | (((n / 5) % 8) << 4));
    }
  }
  cells.Char(80, 25) = 'E';
  cells.Attr(80, 25) = 0x1E;
  return cells;
}

void ExpectShows(const qmtest::AnsiScreen& term, const pc::TextCells& cells, bool utf8,
                 const char* what) {
  EXPECT_EQ(term.scrolls(), 0) << what;
  int wrong = 0;
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const uint8_t ch = cells.Char(x, y), attr = cells.Attr(x, y);
      const auto& c = term.At(x, y);
      const bool blank = ch == ' ';
      // The foreground of a blank and the background of a full block never show.
      const bool ok = c.glyph == pc::kCp437ToUnicode[ch] &&
                      (ch == 0xdb || c.bg == qmtest::AnsiScreen::AnsiColorOf((attr >> 4) & 7)) &&
                      (blank || c.fg == qmtest::AnsiScreen::AnsiColorOf(attr & 15));
      if (!ok && ++wrong <= 3) ADD_FAILURE() << what << ": cell " << x << "," << y;
    }
  }
  (void)utf8;
}

TEST(DoorScreen, DrawsEveryCellInBothCharsetsWithoutScrolling) {
  const pc::TextCells cells = Sample();
  const pc::Dac dac;
  for (bool utf8 : {false, true}) {
    DoorScreen screen({utf8, false, false, true});
    qmtest::AnsiScreen term(utf8);
    term.Feed(screen.Start());
    const std::string out = screen.Render(cells, dac);
    term.Feed(out);
    ExpectShows(term, cells, utf8, utf8 ? "UTF-8" : "CP437");
    if (!utf8) {
      EXPECT_NE(out.find('\xdb'), std::string::npos) << "CP437 bytes as they are";
      EXPECT_EQ(out.find("\xe2\x96"), std::string::npos) << "no UTF-8 in ANSI-BBS";
      EXPECT_NE(out.find("\x1b[1;"), std::string::npos) << "bold for bright foregrounds";
    }
    EXPECT_EQ(out.find("\x1b[26"), std::string::npos) << "no row 26";
    EXPECT_EQ(screen.Render(cells, dac), "") << "nothing changed, nothing sent";
  }
}

TEST(DoorScreen, SendsOnlyWhatChanged) {
  pc::TextCells cells = Sample();
  const pc::Dac dac;
  DoorScreen screen({});
  qmtest::AnsiScreen term;
  term.Feed(screen.Start());
  term.Feed(screen.Render(cells, dac));
  cells.Char(40, 12) = 'Q';
  cells.Char(41, 12) = 'R';
  cells.Attr(10, 3) = static_cast<uint8_t>(cells.Attr(10, 3) ^ 0x08);
  cells.Char(80, 25) = 'F';
  const std::string out = screen.Render(cells, dac);
  EXPECT_LT(out.size(), 80u);
  term.Feed(out);
  ExpectShows(term, cells, false, "after small changes");
}

TEST(DoorScreen, NoControlBytesReachTheTerminalAsGlyphs) {
  pc::TextCells cells;
  const uint8_t controls[] = {7, 8, 9, 10, 12, 13, 27};
  for (int i = 0; i < 7; ++i) cells.Char(1 + i, 1) = controls[i];
  DoorScreen screen({});
  const std::string out = screen.Render(cells, pc::Dac());
  for (uint8_t c : controls) {
    if (c == 27) continue;
    EXPECT_EQ(out.find(static_cast<char>(c)), std::string::npos) << int{c};
  }
  std::size_t escapes = 0;
  for (char c : out) escapes += c == '\x1b';
  std::size_t csi = 0;
  for (std::size_t p = out.find("\x1b["); p != std::string::npos; p = out.find("\x1b[", p + 1))
    ++csi;
  EXPECT_EQ(escapes, csi) << "every Esc starts a sequence";
}

// Fades a full screen out the way the program does (64 DAC steps) and counts
// the bytes each mode sends for it.
std::size_t FadeBytes(DoorScreenMode mode, pc::Dac& dac, const pc::TextCells& cells,
                      qmtest::AnsiScreen* term) {
  DoorScreen screen(mode);
  std::string first = screen.Start();
  first += screen.Render(cells, dac);
  if (term != nullptr) term->Feed(first);
  std::size_t total = 0;
  const auto saved = dac.Entries();
  for (int level = 63; level >= 0; --level) {
    std::array<uint8_t, 768> e{};
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<uint8_t>(saved[i] * level / 63);
    dac.SetEntries(e);
    const std::string out = screen.Render(cells, dac);
    if (term != nullptr) term->Feed(out);
    total += out.size();
  }
  dac.SetEntries(saved);
  return total;
}

TEST(DoorScreen, FadesStayWithinWhatAnOldLineCarries) {
  const pc::TextCells cells = Sample();
  pc::Dac dac;
  // Through the palette: a few sequences a step.
  qmtest::AnsiScreen term;
  term.ResetPalette();
  const std::size_t palette = FadeBytes({false, false, true, true}, dac, cells, &term);
  EXPECT_LT(palette, 64u * 16 * 28);
  EXPECT_EQ(term.palette[0], 0);
  EXPECT_EQ(term.palette[15], 0) << "faded to black";
  // Nearest colours: only the cells whose nearest colour changed, and never
  // more than a few full redraws of this busy screen.
  pc::Dac dac2;
  qmtest::AnsiScreen nearest;
  const std::size_t drawn = FadeBytes({}, dac2, cells, &nearest);
  const std::size_t full = DoorScreen({}).Render(cells, dac2).size();
  EXPECT_LT(drawn, 8 * full) << "a redraw for every one of the 64 steps";
  for (int x = 1; x <= 80; ++x) {
    const uint8_t ch = cells.Char(x, 5);
    if (ch != ' ') {
      EXPECT_EQ(nearest.At(x, 5).fg, 0) << x;
    }
    if (ch != 0xdb) {
      EXPECT_EQ(nearest.At(x, 5).bg, 0) << x;
    }
  }
}

}  // namespace
