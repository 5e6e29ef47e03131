// The menu is the program's idle state: the real qmapp, on a pseudo-terminal
// of its own, left alone in the menu for a while. Reports the CPU it uses per
// second (all its threads) and the bytes it sends per presented frame; every
// marquee step is one frame.
//
//   QMAPP=path/to/qmapp      the binary (default: ../qmapp beside this one)
//   QM_BENCH_SECONDS=10      how long the menu is watched
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string QmappPath() {
  if (const char* p = std::getenv("QMAPP")) return p;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "qmapp")
      .string();
}

double WatchSeconds() {
  const char* s = std::getenv("QM_BENCH_SECONDS");
  return s != nullptr ? std::atof(s) : 10.0;
}

// Nanoseconds on the CPU, summed over the process's threads.
int64_t CpuNs(pid_t pid) {
  int64_t total = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(task.path() / "schedstat");
    int64_t ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

class PtyRun {
 public:
  explicit PtyRun(const std::vector<std::string>& args) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 26;
    const std::string path = QmappPath();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      setenv("COLORTERM", "truecolor", 1);
      setenv("TERM", "xterm-256color", 1);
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

  void Send(std::string_view bytes) {
    [[maybe_unused]] auto r = write(master_, bytes.data(), bytes.size());
  }

  // Waits for the end; returns the exit code, or -1.
  int Finish(int timeout_ms) {
    std::string sink;
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (!Read(20, sink)) sink.clear();
      sink.clear();
    }
    return -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void IdleMenu(benchmark::State& state, std::vector<std::string> args) {
  for (auto _ : state) {
    PtyRun run(args);
    if (!run.Started()) {
      state.SkipWithError("could not start qmapp on a pseudo-terminal");
      return;
    }
    // Until the description scrolls on row 19, then a moment more.
    std::string out;
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (out.find("Become") == std::string::npos) {
      if (Clock::now() > give_up || !run.Read(50, out)) {
        state.SkipWithError("the menu never came up");
        return;
      }
    }
    for (const auto settle = Clock::now() + std::chrono::milliseconds(500);
         Clock::now() < settle;) {
      run.Read(20, out);
    }

    out.clear();
    const int64_t cpu0 = CpuNs(run.Pid());
    const auto t0 = Clock::now();
    const auto until = t0 + std::chrono::duration<double>(WatchSeconds());
    while (Clock::now() < until) run.Read(20, out);
    const int64_t cpu1 = CpuNs(run.Pid());
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);

    const auto frames = static_cast<double>(Count(out, "\x1b[?2026h"));
    state.counters["cpu_percent_of_a_core"] = 100.0 * static_cast<double>(cpu1 - cpu0) / 1e9 / wall;
    state.counters["frames_per_s"] = frames / wall;
    state.counters["bytes_per_frame"] = frames > 0 ? static_cast<double>(out.size()) / frames : 0;
    state.counters["bytes_per_s"] = static_cast<double>(out.size()) / wall;

    run.Send("\x1b");
    if (run.Finish(5000) != 0) state.SkipWithError("Esc did not end the program with code 0");
  }
}

BENCHMARK_CAPTURE(IdleMenu, no_detection, std::vector<std::string>{"/N"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, as_started, std::vector<std::string>{})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
