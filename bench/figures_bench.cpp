// The program's figures that no other benchmark measures: start-up time to the
// first painted frame, peak memory, timer accuracy on this machine, and a
// whole scripted Dist run in real time against the time its own pauses,
// fades and retrace waits add up to. docs/PERFORMANCE.md collects them.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "pc/machine.h"
#include "pty_run.h"
#include "support/test_machine.h"
#include "terminal/terminal.h"

namespace {

using qmbench::Clock;
using qmbench::PtyRun;

constexpr std::string_view kFrameStart = "\x1b[?2026h";  // every frame begins so
constexpr std::string_view kBreakKey = "\x1c";           // Ctrl-\, the break key
constexpr std::string_view kMenuMarquee = "Become";      // the first description

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A fresh directory for a run's answer files.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench.XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// From the start of the process to its first frame on the terminal. With /N
// the program pauses 100 ms before it paints anything (the title flash is its
// first picture); that pause is taken off, so the figure is the program's own
// start-up cost either way.
void StartUpToFirstPaint(benchmark::State& state, std::vector<std::string> args,
                         std::vector<std::pair<std::string, std::string>> env) {
  const bool no_detect = !args.empty();
  std::vector<double> ms;
  for (auto _ : state) {
    PtyRun run(args, env);
    std::string out;
    if (!run.Started() || !run.ReadUntil(kFrameStart, 10'000, out)) {
      state.SkipWithError("no frame came");
      return;
    }
    const double t = Ms(Clock::now() - run.StartTime()) - (no_detect ? 100.0 : 0.0);
    ms.push_back(t);
    state.SetIterationTime(t / 1000.0);
    run.Send(kBreakKey);
    run.Finish(5000);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
}
BENCHMARK_CAPTURE(StartUpToFirstPaint, detection_screen_dummy_audio, std::vector<std::string>{},
                  {{"SDL_AUDIODRIVER", "dummy"}})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StartUpToFirstPaint, detection_screen_default_audio, std::vector<std::string>{},
                  {})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StartUpToFirstPaint, no_detection_less_its_pause, std::vector<std::string>{"/N"},
                  {})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Lateness of the real terminal's sleeps: a 10 ms Delay and a wait for the
// start of the next vertical retrace, each measured against its deadline on
// the machine clock, on a pseudo-terminal of our own.
void TimerAccuracy(benchmark::State& state) {
  int master = -1, slave = -1;
  char name[128];
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 26;
  if (openpty(&master, &slave, name, nullptr, &ws) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  std::atomic<bool> done{false};
  std::thread drain([&] {
    char buf[4096];
    while (!done) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0) break;
    }
  });
  {
    term::Terminal terminal;
    if (!terminal.Open(name)) {
      state.SkipWithError("the terminal front end did not open the pseudo-terminal");
    } else {
      pc::Machine machine(terminal);
      std::vector<double> delay_us, retrace_us;
      for (auto _ : state) {
        delay_us.clear();
        retrace_us.clear();
        for (int i = 0; i < 200; ++i) {
          const int64_t deadline = machine.NowNs() + 10'000'000;
          machine.Delay(10);
          delay_us.push_back(static_cast<double>(machine.NowNs() - deadline) / 1000.0);
        }
        for (int i = 0; i < 200; ++i) {
          const int64_t target = pc::Machine::NextRetraceStart(machine.NowNs());
          machine.WaitRetraceStart();
          retrace_us.push_back(static_cast<double>(machine.NowNs() - target) / 1000.0);
        }
      }
      auto mean = [](const std::vector<double>& v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
      };
      state.counters["delay10_mean_late_us"] = mean(delay_us);
      state.counters["delay10_worst_late_us"] = *std::max_element(delay_us.begin(), delay_us.end());
      state.counters["retrace_mean_late_us"] = mean(retrace_us);
      state.counters["retrace_worst_late_us"] =
          *std::max_element(retrace_us.begin(), retrace_us.end());
      terminal.Restore();
    }
  }
  done = true;
  drain.join();
  close(slave);
  close(master);
}
BENCHMARK(TimerAccuracy)->Iterations(1)->Unit(benchmark::kSecond);

// A whole Dist run: /N, the menu, the form filled in, the menu again, Esc and
// the farewell. The keys are typed ahead 3 s after the start, while the menu
// waits. The same keys on the headless machine, whose clock advances by
// exactly what the program asks for, give the time the run is specified to
// take: its pauses, fades, retrace waits, marquee steps and spinner frames.
// The process's own start-up before its clock runs is the start-up figure
// above, not part of this one.
// Digits only, so a Caps Lock left on by the lamp chaser changes nothing.
std::string DistKeys() {
  std::string keys = "\r";
  for (const char* answer : {"1234", "5678", "90", "5551234567", "5557654321", "42", "5552223333",
                             "12/345", "1", "1", "1"}) {
    keys += answer;
    keys += '\r';
  }
  return keys + "\x1b";
}
constexpr uint32_t kTypeAheadMs = 3000;

// The specified length of the run, counted as if the keys came exactly
// kTypeAheadMs after the program's start (the machine notes when they were
// handed over).
double SpecifiedDistRunMs(std::string* answers) {
  qmtest::TestMachine t;  // its files in memory
  t.backend.SetKeepFrames(false);
  t.backend.Wait(kTypeAheadMs);
  t.backend.Paste(DistKeys());
  const int code = t.Run({"/N"});
  *answers = t.FileInMemory("QM_DIST.APP");
  const int64_t typed_ns = t.backend.ScriptDoneNs();
  if (code != 0 || typed_ns < 0) return -1;
  return static_cast<double>(t.backend.NowNs() - typed_ns) / 1e6 + kTypeAheadMs;
}

void DistRunAgainstItsPauses(benchmark::State& state) {
  std::string specified_answers;
  const double specified_ms = SpecifiedDistRunMs(&specified_answers);
  if (specified_ms < 0) {
    state.SkipWithError("the headless run did not end through the farewell");
    return;
  }
  for (auto _ : state) {
    TempDir dir;
    PtyRun run({"/N"}, {}, dir.path);
    // The program's clock starts with its terminal; its first frame comes
    // after its 100 ms pause. The run is timed from there, so that the keys
    // reach it at the same moment of its own time as on the headless machine.
    std::string out;
    if (!run.ReadUntil(kFrameStart, 10'000, out)) {
      state.SkipWithError("no frame came");
      return;
    }
    const auto program_start = Clock::now() - std::chrono::milliseconds(100);
    // Keep reading meanwhile: a terminal nobody reads from stalls the program.
    while (Clock::now() < program_start + std::chrono::milliseconds(kTypeAheadMs)) {
      run.Read(1, out);
    }
    run.Send(DistKeys());
    if (run.Finish(60'000) != 0) {
      state.SkipWithError("the real run did not end through the farewell");
      return;
    }
    const double real_ms = Ms(run.EndTime() - program_start);
    state.SetIterationTime(real_ms / 1000.0);
    state.counters["real_ms"] = real_ms;
    state.counters["specified_ms"] = specified_ms;
    state.counters["overhead_ms"] = real_ms - specified_ms;
    state.counters["overhead_pct"] = 100.0 * (real_ms - specified_ms) / specified_ms;
    state.counters["peak_rss_mb"] = static_cast<double>(run.Usage().ru_maxrss) / 1024.0;
    state.counters["cpu_s"] =
        static_cast<double>(run.Usage().ru_utime.tv_sec + run.Usage().ru_stime.tv_sec) +
        static_cast<double>(run.Usage().ru_utime.tv_usec + run.Usage().ru_stime.tv_usec) / 1e6;
    if (ReadFile(std::filesystem::path(dir.path) / "QM_DIST.APP") != specified_answers) {
      state.SkipWithError("the real run's answer file differs from the headless run's");
    }
  }
}
BENCHMARK(DistRunAgainstItsPauses)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Peak memory of a whole run with the detection screen and the music playing
// (SDL's dummy output): start-up, the menu for a moment, Esc and the farewell.
void PeakMemoryWithMusic(benchmark::State& state) {
  for (auto _ : state) {
    PtyRun run({}, {{"SDL_AUDIODRIVER", "dummy"}}, QM_SOURCE_DIR);
    std::string out;
    if (!run.Started() || !run.ReadUntil(kMenuMarquee, 30'000, out)) {
      state.SkipWithError("the menu never came up");
      return;
    }
    for (const auto until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) {
      run.Read(5, out);
    }
    run.Send("\x1b");
    if (run.Finish(10'000) != 0) {
      state.SkipWithError("Esc did not end the program with code 0");
      return;
    }
    state.SetIterationTime(Ms(run.EndTime() - run.StartTime()) / 1000.0);
    state.counters["peak_rss_mb"] = static_cast<double>(run.Usage().ru_maxrss) / 1024.0;
  }
}
BENCHMARK(PeakMemoryWithMusic)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
