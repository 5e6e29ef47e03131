// The menu is the program's idle state: the real qmapp, on a pseudo-terminal
// of its own, left alone in the menu for a while. Reports the CPU it uses per
// second (all its threads) and the bytes it sends per presented frame; every
// marquee step is one frame.
//
//   QMAPP=path/to/qmapp      the binary (default: ../qmapp beside this one)
//   QM_BENCH_SECONDS=10      how long the menu is watched
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pty_run.h"

namespace {

using qmbench::Clock;
using qmbench::PtyRun;

using Env = std::vector<std::pair<std::string, std::string>>;
// No sound card in the machine; or a card whose output is SDL's disk output
// into /dev/null, which takes the music at the pace of a real sound card.
const Env kNoCard = {{"QM_SBCARD", "none"}};
const Env kCardOnDisk = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}};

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

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void IdleMenu(benchmark::State& state, std::vector<std::string> args,
              std::vector<std::pair<std::string, std::string>> env) {
  for (auto _ : state) {
    PtyRun run(args, env, QM_SOURCE_DIR);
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

BENCHMARK_CAPTURE(IdleMenu, no_detection, std::vector<std::string>{"/N"}, kNoCard)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, no_card, std::vector<std::string>{}, kNoCard)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, card_no_music, std::vector<std::string>{"/S"}, kCardOnDisk)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, card_and_music, std::vector<std::string>{}, kCardOnDisk)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
