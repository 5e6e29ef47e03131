#pragma once
// The real qmapp on a pseudo-terminal of its own, 80x26, for benchmarks that
// watch it from outside: what it sends, when, and what it costs.
//
//   QMAPP=path/to/qmapp      the binary (default: ../qmapp beside the benchmark)
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qmbench {

using Clock = std::chrono::steady_clock;

inline std::string QmappPath() {
  if (const char* p = std::getenv("QMAPP")) return p;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "qmapp")
      .string();
}

class PtyRun {
 public:
  // `env` holds extra NAME=VALUE settings; `dir` is the program's current
  // directory (the caller's own when empty).
  explicit PtyRun(const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& env = {},
                  const std::string& dir = {}) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 26;
    const std::string path = QmappPath();
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("COLORTERM", "truecolor", 1);
      setenv("TERM", "xterm-256color", 1);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(path.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Where the program's output is read.
  int MasterFd() const { return master_; }
  // When the program was started.
  Clock::time_point StartTime() const { return started_; }

  // Reads what the program sends for up to `ms`; false once it is gone.
  bool Read(int ms, std::string& out) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  // Reads until `what` has been sent or `timeout_ms` passed; false on timeout.
  bool ReadUntil(std::string_view what, int timeout_ms, std::string& out) {
    const auto give_up = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.find(what) == std::string::npos) {
      if (Clock::now() > give_up || !Read(5, out)) return false;
    }
    return true;
  }

  void Send(std::string_view bytes) {
    [[maybe_unused]] auto r = write(master_, bytes.data(), bytes.size());
  }

  // Waits for the end; returns the exit code, or -1. The process's resource
  // use (peak memory and all) is kept for Usage().
  int Finish(int timeout_ms) {
    std::string sink;
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < until) {
      int status = 0;
      if (wait4(pid_, &status, WNOHANG, &usage_) == pid_) {
        pid_ = -1;
        ended_ = Clock::now();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (!Read(2, sink)) sink.clear();
      sink.clear();
    }
    return -1;
  }
  const rusage& Usage() const { return usage_; }
  Clock::time_point EndTime() const { return ended_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_{};
  Clock::time_point ended_{};
  rusage usage_{};
};

}  // namespace qmbench
