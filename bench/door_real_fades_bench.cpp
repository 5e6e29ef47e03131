// What the real qmdoor sends down the caller's line for its fades: from the
// start to the menu (the title's and the menu's flash, 64 steps each, with
// /N), and from Esc to the end of the call (the farewell's flash). Each run is
// one call on a socket pair, plain bytes, in one of the door's screen modes.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door_call.h"

namespace {

using Clock = std::chrono::steady_clock;
// With /N the menu's flash has ended well before this (0.1 s pause, two
// 64-frame flashes); only marquee steps follow.
constexpr auto kMenuUp = std::chrono::milliseconds(2600);
constexpr int kFadeSteps = 64;

struct LineBytes {
  std::size_t start_up = 0;  // start to kMenuUp
  std::size_t farewell = 0;  // Esc to the end of the call
  std::size_t largest_read = 0;
  bool ended = false;
};

// Reads what arrives until the deadline or the end of the call.
std::size_t Drain(int fd, Clock::time_point until, std::size_t* largest, bool* ended) {
  std::size_t total = 0;
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      *ended = true;
      break;
    }
    total += static_cast<std::size_t>(n);
    *largest = std::max(*largest, static_cast<std::size_t>(n));
  }
  return total;
}

LineBytes RunCall(const std::vector<std::string>& screen_options) {
  char answers[] = "/tmp/qm_door_fades_bench_XXXXXX";
  if (mkdtemp(answers) == nullptr) return {};
  std::vector<std::string> args = {"--socket", "3", "--no-telnet",     "--answers", answers,
                                   "--idle",   "0", "--farewell-hold", "0"};
  args.insert(args.end(), screen_options.begin(), screen_options.end());
  args.insert(args.end(), {"--", "/N"});
  const qmbench::DoorCall call = qmbench::StartDoorCall(args);
  LineBytes out;
  const auto start = Clock::now();
  out.start_up = Drain(call.caller_fd, start + kMenuUp, &out.largest_read, &out.ended);
  const char esc = 27;
  if (write(call.caller_fd, &esc, 1) == 1) {
    out.farewell = Drain(call.caller_fd, Clock::now() + std::chrono::seconds(10), &out.largest_read,
                         &out.ended);
  }
  kill(call.pid, SIGKILL);
  waitpid(call.pid, nullptr, 0);
  close(call.caller_fd);
  std::filesystem::remove_all(answers);
  return out;
}

void DoorRealFades(benchmark::State& state, std::vector<std::string> screen_options) {
  LineBytes b;
  for (auto _ : state) b = RunCall(screen_options);
  state.counters["startup_KB"] = static_cast<double>(b.start_up) / 1024.0;
  state.counters["startup_B_per_step"] = static_cast<double>(b.start_up) / (2.0 * kFadeSteps);
  state.counters["farewell_KB"] = static_cast<double>(b.farewell) / 1024.0;
  state.counters["farewell_B_per_step"] = static_cast<double>(b.farewell) / kFadeSteps;
  state.counters["largest_read_B"] = static_cast<double>(b.largest_read);
  state.counters["ended_after_esc"] = b.ended ? 1 : 0;
}

BENCHMARK_CAPTURE(DoorRealFades, ansi_nearest, std::vector<std::string>{"--output", "ansi"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(DoorRealFades, ansi_palette,
                  std::vector<std::string>{"--output", "ansi", "--palette"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(DoorRealFades, utf8_24bit, std::vector<std::string>{"--output", "utf8"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
