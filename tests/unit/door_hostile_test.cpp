// The real qmdoor against callers who do what strangers on a public BBS do:
// hang up at once, flood the line, never read, call twice at the same time.
// Each door runs as the BBS runs it, a child process handed its socket
// through DOOR32.SYS; every call must end by itself within its bound, stay
// small, and lose no application.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "door/caller_dir.h"
#include "support/ansi_screen.h"
#include "support/door_process.h"
#include "support/form_scripts.h"
#include "sysop/caller_record.h"
#include "sysop/command.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
// The sanitizer's own bookkeeping (shadow memory, a small quarantine: see
// DoorEnvironment) counts in the peak, and it was seen above 128 MB on a busy
// machine (131,228 KB at a load of 15) by a call that passed when run alone.
// The Release build's 64 MB is the door's own bound; a door that grows without
// bound passes neither.
constexpr long kMaxRssKb = kSanitized ? 192 * 1024 : 64 * 1024;
constexpr double kCpuScale = kSanitized ? 4.0 : 1.0;

constexpr long kUser = 77;
constexpr const char* kAlias = "Mallory";
constexpr const char* kClosingBytes = "\x1b[?25h";

// QM_DOOR runs the tests against another build of the door.
std::string DoorBinary() {
  const char* door = std::getenv("QM_DOOR");
  return door != nullptr ? door : QM_DOOR_BINARY;
}

// The sanitizer keeps freed memory aside (256 MB by default) and that counts
// in the peak: the doors run with a small quarantine, so that the bound on
// memory measures the door.
std::vector<std::string> DoorEnvironment() {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=quarantine_size_mb=4:thread_local_quarantine_size_kb=64";
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    if (kSanitized && var.rfind("ASAN_OPTIONS=", 0) == 0) {
      asan = var + ":quarantine_size_mb=4:thread_local_quarantine_size_kb=64";
    } else {
      env.push_back(var);
    }
  }
  if (kSanitized) env.push_back(asan);
  return env;
}

std::string DistKeys() {
  std::string keys = "\r";
  for (const std::string& a : qmtest::FormAnswers(qm::AppKind::Dist)) keys += a + "\r\n";
  return keys;
}

// One call: the door as a child process on one end of a socket pair, the
// test as the caller on the other.
class Call {
 public:
  struct Options {
    std::vector<std::string> args;  // the door's options
    int handle = 3;                 // the drop file's; 3 is the socket
    int comm_type = 2;
    rlim_t file_size_limit = RLIM_INFINITY;
    bool read = true;            // the caller reads what the door sends
    std::string minutes = "60";  // the drop file's minutes left
  };

  Call(const fs::path& work, int node, const Options& o) {
    int fds[2], log[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The log comes through a pipe: a file size limit must not cut it.
    EXPECT_EQ(pipe2(log, O_CLOEXEC), 0);
    fd_ = fds[1];
    const fs::path drop = work / ("DOOR32-" + std::to_string(node) + ".SYS");
    std::ofstream(drop, std::ios::binary) << o.comm_type << "\r\n"
                                          << o.handle << "\r\n0\r\nBBS\r\n"
                                          << kUser << "\r\nReal Name\r\n"
                                          << kAlias << "\r\n10\r\n"
                                          << o.minutes << "\r\n1\r\n"
                                          << node << "\r\n";
    std::vector<std::string> args = {
        DoorBinary(), "-d", drop.string(), "--answers", (work / "answers").string(), "--log", "-"};
    args.insert(args.end(), o.args.begin(), o.args.end());
    args.insert(args.end(), {"--", "/N"});
    const std::vector<std::string> env = DoorEnvironment();
    started_ = Clock::now();
    pid_ = qmtest::StartDoor({args, &env, log[1], fds[0], o.file_size_limit});
    close(fds[0]);
    close(log[1]);
    log_reader_ = std::thread([this, fd = log[0]] {
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.append(buf, static_cast<std::size_t>(n));
      }
      close(fd);
    });
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    if (o.read) reader_ = std::thread([this] { Read(); });
  }
  ~Call() {
    HangUp();
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
    if (flooder_.joinable()) flooder_.join();
    if (log_reader_.joinable()) log_reader_.join();
  }

  // Sends all of it unless the door stops taking bytes for a few seconds.
  bool Send(const std::string& bytes) {
    std::size_t done = 0;
    const auto until = Clock::now() + seconds(10);
    while (done < bytes.size() && Clock::now() < until && !hung_up_) {
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN) {
        return false;
      } else {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 20);
      }
    }
    return done == bytes.size();
  }
  // Sends pieces of the chunk for as long as the door lives (or until HangUp).
  void Flood(std::string chunk) {
    flooder_ = std::thread([this, chunk] {
      while (!hung_up_ && !ended_) {
        const ssize_t n = send(fd_, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN) break;
        if (n < 0) {
          pollfd p{fd_, POLLOUT, 0};
          poll(&p, 1, 5);
        }
      }
    });
  }
  void HangUp() {
    if (!hung_up_.exchange(true)) shutdown(fd_, SHUT_RDWR);
  }
  void Signal(int sig) { kill(pid_, sig); }
  // Waits until the caller's screen shows the text somewhere.
  bool WaitScreen(const std::string& text, milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until && !ended_) {
      if (qmtest::ScreenShows(Output(), text)) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }
  bool WaitOutput(const std::string& text, milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until && Output().find(text) == std::string::npos) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    return Output().find(text) != std::string::npos;
  }
  // Waits for the door to end, at most the limit from now; false (and the
  // door killed) when it does not.
  bool WaitEnd(milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!ended_ && Clock::now() < until) {
      int status = 0;
      if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
        status_ = status;
        ended_ = true;
        log_reader_.join();  // the whole log is in
        break;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return ended_;
  }
  milliseconds SinceStart() const {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - started_);
  }
  int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_); }
  long MaxRssKb() const { return usage_.ru_maxrss; }
  double CpuSeconds() const {
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage_.ru_utime) + s(usage_.ru_stime);
  }
  std::string Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

 private:
  void Read() {
    char buf[65536];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) == 0) {
        if (ended_) break;
        continue;
      }
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A flood's echo is not kept beyond what the checks look at.
        if (output_.size() < (8u << 20)) output_.append(buf, static_cast<std::size_t>(n));
      }
    }
  }

  std::string log_;
  int fd_ = -1;
  pid_t pid_ = -1;
  std::atomic<bool> hung_up_{false}, ended_{false};
  std::thread reader_, flooder_, log_reader_;
  std::mutex mutex_;
  std::string output_;
  int status_ = 0;
  rusage usage_{};
  Clock::time_point started_;
};

// Every call of a row: it ended, within its bound, and stayed small.
struct Bbs {
  fs::path work;
  std::vector<std::unique_ptr<Call>> calls;
  Call& Dial(const Call::Options& o = {}) {
    calls.push_back(std::make_unique<Call>(work, static_cast<int>(calls.size()) + 1, o));
    return *calls.back();
  }
  fs::path CallerDir() const { return work / "answers" / door::CallerDirName(kUser, kAlias); }
  std::vector<std::string> AnswerFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(CallerDir())) return names;
    for (const auto& e : fs::directory_iterator(CallerDir())) {
      // The door's note of who the caller is, beside the answers.
      if (e.path().filename() == sysop::kCallerRecordName) continue;
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Answer files under their final names (not links, not temporary files).
  std::size_t Kept() const {
    std::size_t n = 0;
    for (const std::string& name : AnswerFiles()) {
      n += fs::is_regular_file(fs::symlink_status(CallerDir() / name)) && !name.ends_with(".tmp");
    }
    return n;
  }
  bool WaitFiles(std::size_t n, milliseconds limit) const {
    const auto until = Clock::now() + limit;
    while (Kept() < n && Clock::now() < until) std::this_thread::sleep_for(milliseconds(20));
    return Kept() >= n;
  }
};

// Types the whole Dist form once the menu is up (keys before the first screen
// are dropped) and waits for its file; then Esc leaves.
void CompleteDist(Bbs& bbs, std::vector<Call*> calls, std::size_t files_after) {
  for (Call* c : calls) {
    ASSERT_TRUE(c->WaitScreen("Distribution Site Application", seconds(30)));
    ASSERT_TRUE(c->Send(DistKeys()));
  }
  ASSERT_TRUE(bbs.WaitFiles(files_after, seconds(90)));
  for (Call* c : calls) {
    ASSERT_TRUE(c->WaitScreen("Distribution Site Application", seconds(30)));
    c->Send("\x1b");
    ASSERT_TRUE(c->WaitEnd(seconds(30)));
    EXPECT_EQ(c->ExitCode(), 0);
  }
}

struct Hostile {
  const char* caller;
  std::function<void(Bbs&)> run;  // ends every call it makes, with its own bound
};

const std::string& Dist() {
  static const std::string dist = qmtest::ExpectedAnswerFile(qm::AppKind::Dist);
  return dist;
}

const std::vector<Hostile>& HostileCallers() {
  static const std::vector<Hostile> table = {
      {"hangs up before any negotiation reply",
       [](Bbs& bbs) {
         Call& c = bbs.Dial();
         c.HangUp();
         ASSERT_TRUE(c.WaitEnd(seconds(5)));
       }},
      {"hangs up in the negotiation after one reply",
       [](Bbs& bbs) {
         Call& c = bbs.Dial();
         ASSERT_TRUE(c.WaitOutput("\xff\xfd\x18", seconds(5)));      // DO TTYPE
         c.Send("\xff\xfb\x18");                                     // WILL TTYPE
         ASSERT_TRUE(c.WaitOutput("\xff\xfa\x18\x01", seconds(5)));  // SB TTYPE SEND
         c.HangUp();
         ASSERT_TRUE(c.WaitEnd(seconds(5)));
         EXPECT_NE(c.Log().find("the caller hung up"), std::string::npos) << c.Log();
       }},
      {"hangs up at the title",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi"}});
         std::this_thread::sleep_for(milliseconds(700));
         c.HangUp();
         ASSERT_TRUE(c.WaitEnd(seconds(5)));
       }},
      {"is on a drop-file handle at end of file (0)",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{}, 0});
         ASSERT_TRUE(c.WaitEnd(seconds(5)));
       }},
      {"is stopped by a burst of SIGINT in the negotiation, still on the line",
       [](Bbs& bbs) {
         Call& c = bbs.Dial();
         ASSERT_TRUE(c.WaitOutput("\xff\xfd\x18", seconds(5)));
         for (int i = 0; i < 5; ++i) c.Signal(SIGINT);
         ASSERT_TRUE(c.WaitEnd(seconds(5)));
         EXPECT_NE(c.Log().find("the BBS stopped the door"), std::string::npos) << c.Log();
         EXPECT_TRUE(c.WaitOutput(kClosingBytes, seconds(1))) << "the line comes back clean";
       }},
      {"is stopped by SIGTERM at the menu, still on the line",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi"}});
         ASSERT_TRUE(c.WaitScreen("Distribution Site Application", seconds(20)));
         c.Signal(SIGTERM);
         ASSERT_TRUE(c.WaitEnd(seconds(4)));
         ASSERT_TRUE(c.WaitOutput(kClosingBytes, seconds(1)));
         const std::string out = c.Output();
         EXPECT_EQ(out.substr(out.size() - 6), kClosingBytes) << "colours reset, cursor shown";
       }},
      // Time left and warning: the call is kept to its minute even when the
      // caller never types (a one-minute caller, scaled down).
      {"has as much time left as the warning",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi", "--time-left", "4", "--warning", "4"}});
         ASSERT_TRUE(c.WaitScreen("Distribution Site Application", seconds(4)));
         ASSERT_TRUE(c.WaitEnd(seconds(10)));
         EXPECT_GE(c.SinceStart(), milliseconds(3900));
         EXPECT_NE(c.Log().find("time ran out"), std::string::npos) << c.Log();
         EXPECT_TRUE(c.WaitOutput(kClosingBytes, seconds(1)));
       }},
      {"has less time left than the start-up takes",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi", "--time-left", "0.3"}});
         ASSERT_TRUE(c.WaitEnd(seconds(6)));
         EXPECT_NE(c.Log().find("time ran out"), std::string::npos) << c.Log();
       }},
      {"has no warning and no idle limit",
       [](Bbs& bbs) {
         Call& c =
             bbs.Dial({{"--output", "ansi", "--time-left", "2", "--warning", "0", "--idle", "0"}});
         ASSERT_TRUE(c.WaitEnd(seconds(8)));
         EXPECT_GE(c.SinceStart(), milliseconds(1900));
       }},
      {"idles exactly as long as the time left",
       [](Bbs& bbs) {
         Call& c =
             bbs.Dial({{"--output", "ansi", "--time-left", "2", "--warning", "2", "--idle", "2"}});
         ASSERT_TRUE(c.WaitEnd(seconds(8)));
       }},
      {"has -1 minutes left in the drop file",
       [](Bbs& bbs) {
         Call::Options o{{"--output", "ansi", "--farewell-hold", "0"}};
         o.minutes = "-1";
         Call& c = bbs.Dial(o);
         ASSERT_TRUE(c.WaitEnd(seconds(10))) << "no time left is no unlimited call";
         EXPECT_EQ(c.ExitCode(), 0);
         EXPECT_NE(c.Log().find("time ran out"), std::string::npos) << c.Log();
         EXPECT_NE(c.Log().find("line 9 of the drop file (minutes left) is -1"), std::string::npos)
             << c.Log();
       }},
      {"sends a NUL every half second and nothing else",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi", "--idle", "2", "--farewell-hold", "0"}});
         const auto until = Clock::now() + seconds(10);
         while (!c.WaitEnd(milliseconds(500)) && Clock::now() < until) c.Send(std::string(1, '\0'));
         ASSERT_TRUE(c.WaitEnd(milliseconds(0))) << "a NUL is no key";
         EXPECT_NE(c.Log().find("idle too long"), std::string::npos) << c.Log();
       }},
      {"floods raw bytes, then gets SIGTERM",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi"}});
         std::string junk(65536, '\0');
         for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7 + 1);
         std::replace(junk.begin(), junk.end(), '\x03', 'x');  // no Ctrl-C: SIGTERM is to end it
         c.Flood(junk);
         std::this_thread::sleep_for(seconds(3));
         c.Signal(SIGTERM);
         ASSERT_TRUE(c.WaitEnd(seconds(2)));
         c.HangUp();
       }},
      {"floods telnet negotiation and never reads",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi"}, 3, 2, RLIM_INFINITY, false});
         std::string asks;
         for (int opt = 100; opt < 200; ++opt) asks += {'\xff', '\xfd', static_cast<char>(opt)};
         c.Flood(asks);
         ASSERT_TRUE(c.WaitEnd(seconds(10))) << "a line that takes nothing is dead";
         EXPECT_NE(c.Log().find("the caller hung up"), std::string::npos) << c.Log();
       }},
      {"sends a megabyte at once, and a megabyte sub-negotiation of Enters",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi"}});
         ASSERT_TRUE(c.WaitScreen("Distribution Site Application", seconds(20)));
         ASSERT_TRUE(c.Send("\xff\xfa\x1f" + std::string(1 << 20, '\r') + "\xff\xf0"));
         ASSERT_TRUE(c.Send(std::string(1 << 20, 'x')));
         std::this_thread::sleep_for(milliseconds(500));
         c.HangUp();
         ASSERT_TRUE(c.WaitEnd(seconds(5)));
         EXPECT_LT(c.CpuSeconds(), 2.0 * kCpuScale);
         EXPECT_TRUE(bbs.AnswerFiles().empty()) << "no Enter of the payload chose a form";
         EXPECT_NE(c.Log().find("the caller hung up"), std::string::npos) << c.Log();
       }},
      {"leaves with a Ctrl-C typed during the start-up",
       [](Bbs& bbs) {
         Call& c = bbs.Dial({{"--output", "ansi"}});
         ASSERT_TRUE(c.WaitScreen("Quillmarstone", seconds(10)));  // the title, fading in
         ASSERT_TRUE(c.Send("\x03"));
         ASSERT_TRUE(c.WaitEnd(seconds(20)));
         EXPECT_EQ(c.ExitCode(), 255);
         EXPECT_NE(c.Log().find("the caller broke off with Ctrl-C, exit code 255"),
                   std::string::npos)
             << c.Log();
       }},
      {"fills the Dist form on two nodes at once",
       [](Bbs& bbs) {
         const std::string& dist = Dist();
         Call& a = bbs.Dial({{"--output", "ansi", "--farewell-hold", "0"}});
         Call& b = bbs.Dial({{"--output", "ansi", "--farewell-hold", "0"}});
         CompleteDist(bbs, {&a, &b}, 2);
         const std::vector<std::string> want = {"QM_DIST-2.APP", "QM_DIST.APP"};
         ASSERT_EQ(bbs.AnswerFiles(), want);
         for (const std::string& f : want) {
           EXPECT_EQ(qmtest::ReadFileBytes(bbs.CallerDir() / f), dist) << f;
         }
       }},
      {"fills the Dist form once more after two",
       [](Bbs& bbs) {
         const std::string& dist = Dist();
         fs::create_directories(bbs.CallerDir());
         std::ofstream(bbs.CallerDir() / "QM_DIST.APP", std::ios::binary) << "first";
         std::ofstream(bbs.CallerDir() / "QM_DIST-2.APP", std::ios::binary) << "second";
         Call& c = bbs.Dial({{"--output", "ansi", "--farewell-hold", "0"}});
         CompleteDist(bbs, {&c}, 3);
         const std::vector<std::string> want = {"QM_DIST-2.APP", "QM_DIST-3.APP", "QM_DIST.APP"};
         ASSERT_EQ(bbs.AnswerFiles(), want);
         EXPECT_EQ(qmtest::ReadFileBytes(bbs.CallerDir() / "QM_DIST-3.APP"), dist);
         EXPECT_EQ(qmtest::ReadFileBytes(bbs.CallerDir() / "QM_DIST.APP"), "first");
         EXPECT_EQ(qmtest::ReadFileBytes(bbs.CallerDir() / "QM_DIST-2.APP"), "second");
         EXPECT_NE(c.Log().find("answers saved in " + (bbs.CallerDir() / "QM_DIST-3.APP").string()),
                   std::string::npos)
             << c.Log();
       }},
      {"fills the Dist form again when the disk is full",
       [](Bbs& bbs) {
         const std::string& dist = Dist();
         fs::create_directories(bbs.CallerDir());
         std::ofstream(bbs.CallerDir() / "QM_DIST.APP", std::ios::binary) << dist;
         Call& b = bbs.Dial({{"--output", "ansi"}, 3, 2, 300});
         ASSERT_TRUE(b.WaitScreen("Distribution Site Application", seconds(30)));
         ASSERT_TRUE(b.Send(DistKeys()));
         ASSERT_TRUE(b.WaitScreen("Answers NOT Saved, Press a Key..", seconds(60)));
         b.HangUp();
         ASSERT_TRUE(b.WaitEnd(seconds(5)));
         EXPECT_EQ(bbs.AnswerFiles(), std::vector<std::string>{"QM_DIST.APP"});
         EXPECT_EQ(qmtest::ReadFileBytes(bbs.CallerDir() / "QM_DIST.APP"), dist);
         EXPECT_NE(b.Log().find("answers to QM_DIST.APP NOT saved: File too large"),
                   std::string::npos)
             << b.Log();
       }},
      {"calls when the disk is full, then again when there is room",
       [](Bbs& bbs) {
         Call& a = bbs.Dial({{"--output", "ansi"}, 3, 2, 5});
         a.HangUp();
         ASSERT_TRUE(a.WaitEnd(seconds(5)));
         EXPECT_FALSE(sysop::ReadCallerRecord(bbs.CallerDir()).has_value());
         Call& b = bbs.Dial({{"--output", "ansi"}});
         b.HangUp();
         ASSERT_TRUE(b.WaitEnd(seconds(5)));
         const auto note = sysop::ReadCallerRecord(bbs.CallerDir());
         ASSERT_TRUE(note.has_value()) << "the note is written whole once there is room";
         EXPECT_EQ(note->handle, kAlias);
       }},
      {"has planted links at the names the door may take, and at the directory",
       [](Bbs& bbs) {
         const std::string& dist = Dist();
         const fs::path outside = bbs.work / "outside";
         std::ofstream(outside) << "outside";
         fs::create_directories(bbs.CallerDir());
         for (const char* name : {"QM_DIST.APP", "QM_DIST-2.APP"}) {
           fs::create_symlink(outside, bbs.CallerDir() / name);
         }
         Call& a = bbs.Dial({{"--output", "ansi", "--farewell-hold", "0"}});
         CompleteDist(bbs, {&a}, 1);
         EXPECT_EQ(qmtest::ReadFileBytes(bbs.CallerDir() / "QM_DIST-3.APP"), dist);
         EXPECT_TRUE(fs::is_symlink(bbs.CallerDir() / "QM_DIST.APP"));
         EXPECT_EQ(qmtest::ReadFileBytes(outside), "outside");
         // A caller's directory that is itself a link is not used at all.
         fs::rename(bbs.CallerDir(), bbs.work / "elsewhere");
         fs::create_directory_symlink(bbs.work / "elsewhere", bbs.CallerDir());
         Call& b = bbs.Dial({{"--output", "ansi"}});
         ASSERT_TRUE(b.WaitEnd(seconds(5)));
         EXPECT_EQ(b.ExitCode(), 2);
         EXPECT_EQ(qmtest::ReadFileBytes(bbs.work / "elsewhere" / "QM_DIST-3.APP"), dist);
       }},
  };
  return table;
}

TEST(DoorHostileCallers, EveryCallEndsStaysSmallAndLosesNothing) {
  const std::vector<Hostile>& table = HostileCallers();
  const fs::path root = fs::temp_directory_path() / ("qm_hostile_" + std::to_string(getpid()));
  fs::remove_all(root);
  // The rows run at once, as callers of a BBS do; each keeps its own bounds,
  // so the test takes as long as its longest row.
  std::vector<std::thread> rows;
  std::vector<std::unique_ptr<Bbs>> bbses;
  for (std::size_t i = 0; i < table.size(); ++i) {
    bbses.push_back(std::make_unique<Bbs>());
    bbses.back()->work = root / std::to_string(i);
    fs::create_directories(bbses.back()->work);
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    rows.emplace_back([&, i] {
      SCOPED_TRACE(table[i].caller);
      Bbs& bbs = *bbses[i];
      try {
        table[i].run(bbs);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      for (const auto& call : bbs.calls) {
        // The bound of each ending was checked by its row; what is left is
        // that it happened soon after the moment the row marked, and small.
        EXPECT_LT(call->MaxRssKb(), kMaxRssKb) << table[i].caller;
        EXPECT_GE(call->ExitCode(), 0) << table[i].caller << ": died of a signal\n" << call->Log();
      }
    });
  }
  for (auto& t : rows) t.join();
  fs::remove_all(root);
}

// A door killed mid-form (SIGKILL: no handler runs) leaves its temporary
// file. The sysop sees it listed as interrupted, with the answers it holds;
// the next door in that caller's directory gives it the next free name.
TEST(DoorHostileCallers, AKilledDoorsAnswersAreListedThenKept) {
  qmtest::ScopedTempDir dir;
  Bbs bbs;
  bbs.work = dir.path();
  Call& a = bbs.Dial({{"--output", "ansi"}});
  ASSERT_TRUE(a.WaitScreen("Distribution Site Application", seconds(30)));
  // All but the last two answers: enough of them to have left the writer's buffer.
  const std::vector<std::string>& typed = qmtest::FormAnswers(qm::AppKind::Dist);
  std::string keys = "\r";
  for (std::size_t i = 0; i + 2 < typed.size(); ++i) keys += typed[i] + "\r";
  ASSERT_TRUE(a.Send(keys));
  auto temporaries = [&bbs] {
    std::vector<std::string> found;
    for (const std::string& name : bbs.AnswerFiles()) {
      if (name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
  };
  auto holds_first_answer = [&] {
    const auto found = temporaries();
    return found.size() == 1 &&
           qmtest::ReadFileBytes(bbs.CallerDir() / found[0]).find(typed[0]) != std::string::npos;
  };
  const auto until = Clock::now() + seconds(30);
  while (!holds_first_answer() && Clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(holds_first_answer());
  a.Signal(SIGKILL);
  ASSERT_TRUE(a.WaitEnd(seconds(5)));
  const std::string left = temporaries().at(0);
  std::string out, err;
  const std::string answers = (dir.path() / "answers").string();
  EXPECT_EQ(sysop::RunAnswersCommand({"--answers", answers, "list"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("interrupted"), std::string::npos) << out;
  EXPECT_NE(out.find(left), std::string::npos) << out;

  Call& b = bbs.Dial({{"--output", "ansi"}});
  b.HangUp();
  ASSERT_TRUE(b.WaitEnd(seconds(5)));
  EXPECT_EQ(bbs.AnswerFiles(), std::vector<std::string>{"QM_DIST.APP"});
  EXPECT_NE(b.Log().find("ended mid-form, kept in " + (bbs.CallerDir() / "QM_DIST.APP").string()),
            std::string::npos)
      << b.Log();
  out.clear();
  EXPECT_EQ(sysop::RunAnswersCommand({"--answers", answers, "list"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("QM_DIST.APP  partial"), std::string::npos) << out;
  const std::string kept = qmtest::ReadFileBytes(bbs.CallerDir() / "QM_DIST.APP");
  EXPECT_NE(kept.find(typed[0]), std::string::npos);
}

// A pseudo-terminal as a BBS gives it to a door: standard input and output
// are one open file description, so a flag set on one is set on both.
class BbsPty {
 public:
  BbsPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave_, 0);
  }
  ~BbsPty() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(slave_);
    if (master_ >= 0) close(master_);
  }
  BbsPty(const BbsPty&) = delete;
  BbsPty& operator=(const BbsPty&) = delete;

  int slave() const { return slave_; }
  // The BBS's side of the line goes: the caller hung up.
  void CloseMaster() {
    close(master_);
    master_ = -1;
  }
  void Start(std::vector<std::string> args) {
    pid_ = qmtest::StartDoor({.argv = std::move(args), .in_fd = slave_, .out_fd = slave_});
  }
  // Reads what the door sends until it holds the text (or the time is up).
  bool ReadUntil(const std::string& text, milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!qmtest::ScreenShows(out_, text) && out_.find(text) == std::string::npos &&
           Clock::now() < until) {
      Drain(50);
    }
    return qmtest::ScreenShows(out_, text) || out_.find(text) != std::string::npos;
  }
  void Type(const std::string& keys) {
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void Signal(int sig) { kill(pid_, sig); }
  // The door's wait status, reading its output meanwhile; -1 when it does not end.
  int Wait(milliseconds limit) {
    const auto until = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < until) {
      Drain(20);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        Drain(100);
        return status;
      }
    }
    return -1;
  }
  const std::string& Output() const { return out_; }

 private:
  void Drain(int ms) {
    char buf[4096];
    if (master_ < 0) {
      std::this_thread::sleep_for(milliseconds(ms));
      return;
    }
    for (pollfd p{master_, POLLIN, 0}; poll(&p, 1, ms) > 0; ms = 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out_.append(buf, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  std::string out_;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A caller on a terminal line (--stdio) leaves the BBS its line exactly as it
// was handed over, whichever way the call ends (but SIGKILL): the BBS's next
// step ("press a key") reads from it as before.
TEST(DoorStdio, EveryWayOutGivesTheLineBackAsItWas) {
  struct WayOut {
    const char* name;
    std::function<void(BbsPty&)> end;
    int status;          // the wait status the door ends with
    bool closing_bytes;  // colours reset, cursor shown: a hang-up sends nothing more
  };
  const int exit0 = 0, exit255 = 255 << 8;
  const std::vector<WayOut> table = {
      {"Esc in the menu", [](BbsPty& pty) { pty.Type("\x1b"); }, exit0, true},
      {"the caller's Ctrl-C", [](BbsPty& pty) { pty.Type("\x03"); }, exit255, true},
      {"SIGTERM", [](BbsPty& pty) { pty.Signal(SIGTERM); }, exit255, true},
      {"SIGHUP", [](BbsPty& pty) { pty.Signal(SIGHUP); }, exit255, false},
      {"SIGSEGV", [](BbsPty& pty) { pty.Signal(SIGSEGV); }, SIGSEGV, true},
  };
  const fs::path answers = fs::temp_directory_path() / ("qm_stdio_" + std::to_string(getpid()));
  for (const WayOut& way : table) {
    SCOPED_TRACE(way.name);
    BbsPty pty;
    // The BBS's line as it hands it over: canonical, echoing, blocking.
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    const int flags_before = fcntl(pty.slave(), F_GETFL);
    ASSERT_EQ(flags_before & O_NONBLOCK, 0);
    pty.Start({DoorBinary(), "--stdio", "--alias", "Tty", "--answers", answers.string(), "--output",
               "ansi", "--farewell-hold", "0", "--", "/N"});
    ASSERT_TRUE(pty.ReadUntil("Distribution Site Application", seconds(20))) << pty.Output();
    termios during{};
    tcgetattr(pty.slave(), &during);
    EXPECT_EQ(during.c_lflag & ICANON, 0u) << "raw for the call";
    way.end(pty);
    const int status = pty.Wait(seconds(10));
    EXPECT_EQ(status, way.status);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(SameModes(after, before)) << "the terminal's modes";
    EXPECT_EQ(fcntl(pty.slave(), F_GETFL), flags_before) << "the description's flags";
    if (way.closing_bytes) {
      EXPECT_NE(pty.Output().rfind(kClosingBytes), std::string::npos) << "the cursor is shown";
    }
  }
  fs::remove_all(answers);
}

// A caller who hung up before the door even started is a hang-up like any
// other (exit code 255), not a door started the wrong way.
TEST(DoorStdio, ALineGoneBeforeTheStartIsAHangUp) {
  qmtest::ScopedTempDir dir;
  const fs::path drop = dir.path() / "DOOR32.SYS";
  std::ofstream(drop, std::ios::binary) << "2\r\n-1\r\n0\r\nBBS\r\n5\r\nR\r\nGone\r\n";
  const std::vector<std::vector<std::string>> starts = {
      {"--stdio", "--alias", "Gone"},
      {"-d", drop.string()},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start[0]);
    const fs::path log = dir.path() / "door.log";
    fs::remove(log);
    std::vector<std::string> args = {DoorBinary(), "--answers", (dir.path() / "answers").string(),
                                     "--log", log.string()};
    args.insert(args.end(), start.begin(), start.end());
    args.insert(args.end(), {"--", "/N"});
    for (int run = 0; run < 3; ++run) {
      BbsPty pty;
      pty.CloseMaster();
      pty.Start(args);
      EXPECT_EQ(pty.Wait(seconds(10)), 255 << 8) << qmtest::ReadFileBytes(log);
    }
    EXPECT_NE(qmtest::ReadFileBytes(log).find("the caller hung up"), std::string::npos)
        << qmtest::ReadFileBytes(log);
  }
}

// What a run of the door that never gets to its caller leaves: how it ended,
// what it said, how much memory it took.
struct Refusal {
  int status = -1;
  std::string stderr_text;
  long max_rss_kb = 0;
};

Refusal RunDoorUntilItEnds(std::vector<std::string> args, milliseconds limit) {
  args.insert(args.begin(), DoorBinary());
  int err[2];
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = qmtest::StartDoor({args, nullptr, err[1]});
  close(err[1]);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  Refusal r;
  rusage usage{};
  const auto until = Clock::now() + limit;
  char buf[4096];
  for (;;) {
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) {
      r.stderr_text.append(buf, static_cast<std::size_t>(n));
    }
    if (wait4(pid, &r.status, WNOHANG, &usage) == pid) break;
    if (Clock::now() > until) {
      kill(pid, SIGKILL);
      wait4(pid, nullptr, 0, &usage);
      r.status = -1;
      break;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  close(err[0]);
  r.max_rss_kb = usage.ru_maxrss;
  return r;
}

// Files named on the command line that are no drop file or no log (a device,
// a FIFO with nobody at its other end, a huge file): the door says so and
// ends at once, small, before any caller sees anything.
TEST(DoorFiles, WhatIsNoDropFileOrLogIsRefusedAtOnce) {
  qmtest::ScopedTempDir dir;
  const fs::path drop = dir.path() / "DOOR32.SYS";
  std::ofstream(drop, std::ios::binary) << "0\r\n0\r\n0\r\nBBS\r\n5\r\nR\r\nFiles\r\n";
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir.path() / "BIG.SYS";
  std::ofstream(big, std::ios::binary) << "2\r\n3\r\n" << std::string(10 << 20, ' ');
  const std::string answers = (dir.path() / "answers").string();
  struct Row {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Row> table = {
      {{"-d", "/dev/zero"}, "/dev/zero: not a regular file"},
      {{"-d", fifo.string()}, "fifo: not a regular file"},
      {{"-d", big.string()}, "BIG.SYS: larger than 8 KB"},
      {{"-d", drop.string(), "--log", fifo.string()}, "a FIFO that no process reads"},
      {{"-d", drop.string(), "--on-answer", "/bin/true", "--on-answer-log", fifo.string()},
       "--on-answer-log " + fifo.string() + ": a FIFO that no process reads"},
  };
  for (const Row& row : table) {
    std::vector<std::string> args = {"--log", "-"};  // a row's own --log comes later
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.insert(args.end(), {"--answers", answers, "--", "/N"});
    const auto started = Clock::now();
    const Refusal r = RunDoorUntilItEnds(args, seconds(10));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    SCOPED_TRACE(row.args[row.args.size() - 1]);
    EXPECT_EQ(r.status, 2 << 8) << "ended after " << took.count() << " ms";
    EXPECT_NE(r.stderr_text.find(row.says), std::string::npos) << r.stderr_text;
    EXPECT_LT(r.max_rss_kb, kMaxRssKb);
  }
}

// A number outside its range on the command line ends the door at once with
// exit code 2 and the range, before anything reaches a caller.
TEST(DoorFiles, NumbersOutsideTheirRangeEndTheDoorWithExitCode2) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
      {{"--on-answer-timeout", "1e29"},
       "--on-answer-timeout 1e29: must be a number of seconds above 0 up to 86400"},
      {{"--socket", "99999999999"},
       "--socket 99999999999: must be a whole number from 0 to 2147483647"},
      {{"--idle", "nan"}, "--idle nan: must be a number of seconds from 0"},
  };
  for (const auto& [args, says] : table) {
    const Refusal r = RunDoorUntilItEnds(args, seconds(10));
    EXPECT_EQ(r.status, 2 << 8) << args[0];
    EXPECT_NE(r.stderr_text.find(says), std::string::npos) << r.stderr_text;
  }
}

}  // namespace
