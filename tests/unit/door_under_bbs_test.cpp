// The real qmdoor started as a BBS starts it: the caller on a socket it
// hands down or on standard input and output, the door's standard error a
// pipe the BBS copies to the caller, and the BBS's own umask. What reaches
// the caller, the log and the answer files' modes are the door's to keep.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door/log.h"
#include "support/ansi_screen.h"
#include "support/door_process.h"
#include "support/form_scripts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string DoorBinary() {
  const char* door = std::getenv("QM_DOOR");
  return door != nullptr ? door : QM_DOOR_BINARY;
}

// Reads a descriptor to its end in the background.
class Drain {
 public:
  explicit Drain(int fd)
      : thread_([this, fd] {
          char buf[4096];
          for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(buf, static_cast<std::size_t>(n));
          }
          close(fd);
        }) {}
  ~Drain() { Join(); }
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  std::thread thread_;
};

// One call. On a socket: the drop file names descriptor 3, and standard input
// and output are /dev/null. On standard I/O: two pipes, as a BBS that runs
// its doors on pipes has them.
class DoorRun {
 public:
  DoorRun(bool on_socket, std::vector<std::string> args, mode_t bbs_umask) : on_socket_(on_socket) {
    int caller[2] = {-1, -1}, in[2] = {-1, -1}, out[2] = {-1, -1}, err[2];
    if (on_socket) {
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller), 0);
    } else {
      EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
      EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    }
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    args.insert(args.begin(), DoorBinary());
    pid_ = qmtest::StartDoor({.argv = std::move(args),
                              .error_fd = err[1],
                              .socket_fd = on_socket ? caller[0] : -1,
                              .in_fd = on_socket ? -1 : in[0],
                              .out_fd = on_socket ? -1 : out[1],
                              .umask = bbs_umask});
    close(err[1]);
    if (on_socket) {
      close(caller[0]);
      to_door_ = caller[1];
      from_door_ = dup(caller[1]);
    } else {
      close(in[0]);
      close(out[1]);
      to_door_ = in[1];
      from_door_ = out[0];
    }
    err_ = std::make_unique<Drain>(err[0]);
    out_ = std::make_unique<Drain>(from_door_);
  }
  ~DoorRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    HangUp();
  }
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(to_door_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void HangUp() {
    if (to_door_ < 0) return;
    if (on_socket_) shutdown(to_door_, SHUT_RDWR);
    close(to_door_);
    to_door_ = -1;
  }
  bool WaitScreen(const std::string& text, milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (qmtest::ScreenShows(out_->Text(), text)) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }
  // The exit code, or -1 when the door did not end within the limit.
  int WaitEnd(milliseconds limit) {
    const auto until = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < until) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        err_->Join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return -1;
  }
  std::string Stderr() { return err_->Text(); }
  std::string Output() { return out_->Text(); }

 private:
  bool on_socket_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int to_door_ = -1, from_door_ = -1;
  std::unique_ptr<Drain> err_, out_;
};

std::string DistKeys() {
  std::string keys = "\r";
  for (const std::string& a : qmtest::FormAnswers(qm::AppKind::Dist)) keys += a + "\r\n";
  return keys;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

fs::path WriteDropFile(const fs::path& dir, const std::string& text) {
  const fs::path drop = dir / "DOOR32.SYS";
  std::ofstream(drop, std::ios::binary) << text;
  return drop;
}

// The caller fills the Dist form and leaves with Esc.
void FillTheForm(DoorRun& run, const fs::path& caller_dir_parent) {
  ASSERT_TRUE(run.WaitScreen("Distribution Site Application", seconds(30)));
  run.Send(DistKeys());
  const auto until = Clock::now() + seconds(90);
  auto found = [&] {
    for (const auto& e : fs::directory_iterator(caller_dir_parent)) {
      if (e.is_directory() && fs::exists(e.path() / "QM_DIST.APP")) return true;
    }
    return false;
  };
  while (!found() && Clock::now() < until) std::this_thread::sleep_for(milliseconds(50));
  ASSERT_TRUE(found());
  ASSERT_TRUE(run.WaitScreen("Distribution Site Application", seconds(30)));
  run.Send("\x1b");
}

fs::path CallerDir(const fs::path& answers) {
  for (const auto& e : fs::directory_iterator(answers)) {
    if (e.is_directory()) return e.path();
  }
  return {};
}

// Under a BBS that runs its doors with umask 077 and copies their standard
// error to the caller: no log line on standard error unless --log - asks for
// it (then every one), the log where the README says, and the modes promised
// (or set) on what the door makes. Each row is a call of its own, run beside
// the others.
struct UnderUmask {
  const char* name;
  bool on_socket;
  bool settings_file;  // file_mode 0o660, dir_mode "0770", farewell_hold 0
  std::vector<std::string> args;
  std::string drop_text;    // or, when it starts with "door32/", the fixture of that name
  const char* stderr_line;  // how a log line starts there; nullptr: no line at all
  mode_t file_mode, dir_mode;
};

void PrintTo(const UnderUmask& c, std::ostream* os) {
  *os << c.name;
}

class DoorUnderUmask : public ::testing::TestWithParam<UnderUmask> {};

TEST_P(DoorUnderUmask, TheLogStaysOffStandardErrorAndFilesGetTheirModes) {
  const UnderUmask& c = GetParam();
  qmtest::ScopedTempDir dir;
  const fs::path work = dir.path() / "bbs";
  fs::create_directories(work);
  const fs::path drop = WriteDropFile(work, c.drop_text.starts_with("door32/")
                                                ? ReadText(fs::path(QM_FIXTURE_DIR) / c.drop_text)
                                                : c.drop_text);
  std::vector<std::string> args = {"-d", drop.string(), "--answers", "answers"};
  if (c.settings_file) {
    const fs::path settings = dir.path() / "qmdoor.conf";
    std::ofstream(settings) << "file_mode = 0o660\ndir_mode = \"0770\"\nfarewell_hold = 0\n";
    args.insert(args.end(), {"--config", settings.string()});
  }
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.insert(args.end(), {"--", "/N"});
  const fs::path previous = fs::current_path();
  fs::current_path(work);  // the BBS's directory: --answers is relative to it
  DoorRun run(c.on_socket, args, 077);
  fs::current_path(previous);
  const fs::path answers = work / "answers";
  FillTheForm(run, answers);
  ASSERT_EQ(run.WaitEnd(seconds(30)), 0);
  const fs::path caller = CallerDir(answers);
  const std::string saved = "answers saved in " + (caller / "QM_DIST.APP").string();
  const bool syslog = door::DoorLog::SyslogListens();
  if (c.stderr_line != nullptr) {
    std::string err = "\n";  // every line, the first too, after a line end
    err += run.Stderr();
    EXPECT_NE(err.find(c.stderr_line + saved), std::string::npos) << err;
    EXPECT_EQ(err.find("qmdoor: qmdoor:"), std::string::npos) << err;
  } else {
    EXPECT_EQ(run.Stderr(), "") << "the caller would see it";
    if (!syslog) {
      const std::string log = ReadText(answers / door::DoorLog::kDefaultFileName);
      EXPECT_NE(log.find("node 4: " + saved), std::string::npos) << log;
      EXPECT_NE(log.find("the caller left, exit code 0"), std::string::npos) << log;
      EXPECT_EQ(ModeOf(answers / door::DoorLog::kDefaultFileName), c.file_mode);
    }
  }
  EXPECT_EQ(ModeOf(answers), c.dir_mode);
  EXPECT_EQ(ModeOf(caller), c.dir_mode);
  EXPECT_EQ(ModeOf(caller / "QM_DIST.APP"), c.file_mode);
  EXPECT_EQ(qmtest::ReadFileBytes(caller / "QM_DIST.APP"),
            qmtest::ExpectedAnswerFile(qm::AppKind::Dist));
  if (c.stderr_line == nullptr && syslog) {
    GTEST_SKIP() << "syslog listens here: the default log's file was not checked";
  }
}

INSTANTIATE_TEST_SUITE_P(
    DoorUnderBbs, DoorUnderUmask,
    ::testing::Values(UnderUmask{"SocketTheDefaultLog",
                                 true,
                                 false,
                                 {"--farewell-hold", "0"},
                                 "2\r\n3\r\n0\r\nStand-in BBS 1.0\r\n5\r\nReal "
                                 "Name\r\nCountess\r\n20\r\n60\r\n1\r\n4\r\n",
                                 nullptr,
                                 0640,
                                 0750},
                      UnderUmask{"StandardIoLogDash",
                                 false,
                                 true,
                                 {"--log", "-"},
                                 "0\r\n-1\r\n0\r\nStand-in BBS 1.0\r\n5\r\nReal "
                                 "Name\r\nCountess\r\n20\r\n60\r\n1\r\n4\r\n",
                                 "qmdoor: node 4: ",
                                 0660,
                                 0770},
                      // Synchronet puts the program's name before each line itself.
                      UnderUmask{"SynchronetStandardIoLogDash",
                                 false,
                                 false,
                                 {"--farewell-hold", "0", "--log", "-"},
                                 "door32/synchronet-stdio.sys",
                                 "\nnode 2: ",
                                 0640,
                                 0750}),
    [](const ::testing::TestParamInfo<UnderUmask>& info) { return std::string(info.param.name); });

// Synchronet turns the door's CP437 into UTF-8 for a caller whose terminal
// wants it and passes that caller's typing on as UTF-8; a CP437 caller's
// bytes come as they are. Both land in the answer file as CP437.
TEST(DoorUnderBbs, SynchronetCallersTypeUtf8OrCp437) {
  const struct {
    const char* name;
    std::string typed;
  } rows[] = {{"UTF-8", "Jos\xc3\xa9 M\xc3\xbcller \xe2\x82\xac"}, {"CP437", "Jos\x82 M\x81ller "}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    qmtest::ScopedTempDir dir;
    const fs::path drop = WriteDropFile(
        dir.path(), ReadText(fs::path(QM_FIXTURE_DIR) / "door32" / "synchronet-stdio.sys"));
    const fs::path answers = dir.path() / "answers";
    DoorRun run(false,
                {"-d", drop.string(), "--answers", answers.string(), "--farewell-hold", "0",
                 "--log", (dir.path() / "door.log").string(), "--", "/N"},
                022);
    ASSERT_TRUE(run.WaitScreen("Distribution Site Application", seconds(30)));
    std::vector<std::string> answers_typed = qmtest::FormAnswers(qm::AppKind::Dist);
    answers_typed[0] = row.typed;
    std::string keys = "\r";
    for (const std::string& a : answers_typed) keys += a + "\r\n";
    run.Send(keys);
    const auto until = Clock::now() + seconds(90);
    fs::path file;
    while (file.empty() && Clock::now() < until) {
      if (fs::exists(answers)) {
        const fs::path caller = CallerDir(answers);
        if (!caller.empty() && fs::exists(caller / "QM_DIST.APP")) file = caller / "QM_DIST.APP";
      }
      std::this_thread::sleep_for(milliseconds(50));
    }
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(run.WaitScreen("Distribution Site Application", seconds(30)));
    run.Send("\x1b");
    ASSERT_EQ(run.WaitEnd(seconds(30)), 0);
    const std::string text = ReadText(file);
    EXPECT_NE(text.find("Jos\x82 M\x81ller"), std::string::npos) << text;
    EXPECT_EQ(text.find('\xc3'), std::string::npos) << "UTF-8 read as CP437: " << text;
  }
}

// ENiGMA½ runs the door on a pseudo-terminal, and reads it only with its io
// type stdio: the door asks the caller's terminal for its cursor position.
// Nothing back (io type socket, started without --connect): a log line that
// says what to do, and an exit within seconds. An answer: the call goes on,
// and the answer is no key.
TEST(DoorUnderBbs, AnEnigmaLineNobodyReadsEndsTheDoorWithAReason) {
  qmtest::ScopedTempDir dir;
  const fs::path drop = WriteDropFile(
      dir.path(), ReadText(fs::path(QM_FIXTURE_DIR) / "door32" / "enigma-own-name.sys"));
  const fs::path log = dir.path() / "door.log";
  const std::vector<std::string> args = {"-d",    drop.string(), "--answers", "answers",
                                         "--log", log.string(),  "--",        "/N"};
  {
    const auto start = Clock::now();
    DoorRun run(false, args, 022);
    EXPECT_EQ(run.WaitEnd(seconds(10)), 2);
    EXPECT_LT(Clock::now() - start, seconds(8));
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("the BBS does not read this line"), std::string::npos) << text;
    EXPECT_NE(text.find("--connect 127.0.0.1:{srvPort}"), std::string::npos) << text;
    EXPECT_EQ(run.Output().find("Quillmarstone"), std::string::npos) << "no screen for nobody";
  }
  DoorRun run(false, args, 022);
  const auto until = Clock::now() + seconds(10);
  while (run.Output().find("\x1b[6n") == std::string::npos && Clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  run.Send("\x1b[25;80R");  // what a terminal answers
  ASSERT_TRUE(run.WaitScreen("Distribution Site Application", seconds(30)));
  EXPECT_FALSE(run.WaitScreen("Real Name", seconds(2))) << "the answer opened a form";
  run.Send("\x1b");
  EXPECT_EQ(run.WaitEnd(seconds(30)), 0);
  EXPECT_NE(ReadText(log).find("stand-ins"), std::string::npos) << ReadText(log);
}

// A sysop copies the README's command lines into the BBS, and Synchronet cuts
// one at 100 characters without a word: every one that starts the door is
// shorter, in code blocks (a line, or lines joined by a backslash) and in
// inline code (which may wrap).
TEST(DoorUnderBbs, TheReadmesDoorCommandLinesAreShorterThan100Characters) {
  const std::string readme = ReadText(fs::path(QM_SOURCE_DIR) / "README.md");
  ASSERT_FALSE(readme.empty());
  std::vector<std::string> commands;
  std::istringstream lines(readme);
  std::string joined, prose;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    ", 0) != 0 && joined.empty()) {
      prose += line + "\n";
      continue;
    }
    joined += line.substr(line.find_first_not_of(" \t"));
    if (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      continue;
    }
    if (joined.find("qmdoor ") != std::string::npos) commands.push_back(joined);
    joined.clear();
  }
  const std::regex inline_code("`([^`]*)`");
  for (std::sregex_iterator m(prose.begin(), prose.end(), inline_code), end; m != end; ++m) {
    const std::string code = std::regex_replace((*m)[1].str(), std::regex("\\s+"), " ");
    if (code.find("qmdoor ") != std::string::npos) commands.push_back(code);
  }
  ASSERT_GT(commands.size(), 5u);
  for (const std::string& command : commands) {
    EXPECT_LT(command.size(), 100u) << command;
  }
}

}  // namespace
