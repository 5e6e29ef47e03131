// Figures of the real program on a pseudo-terminal of its own, read from
// outside as a terminal would read them: what whole fades of the real screens
// cost in each colour mode, and how long each way out takes with the music
// playing and without it.
//
//   QMAPP=path/to/qmapp      the binary (default: ../qmapp beside this one)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_run.h"

namespace {

using qmbench::Clock;
using qmbench::PtyRun;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kFrameStart = "\x1b[?2026h";
constexpr std::string_view kMenuMarquee = "Become";  // the first description scrolls
constexpr int kFadeSteps = 64;

// What the program sent, with the time each piece arrived.
struct Received {
  std::string bytes;
  std::vector<std::pair<std::size_t, Clock::time_point>> arrivals;  // end offset, time

  void ReadFor(PtyRun& run, int ms) {
    for (const auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until;) {
      const std::size_t before = bytes.size();
      run.Read(5, bytes);
      if (bytes.size() != before) arrivals.emplace_back(bytes.size(), Clock::now());
    }
  }
  bool ReadUntil(PtyRun& run, std::string_view what, int timeout_ms) {
    const auto give_up = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (bytes.find(what) == std::string::npos) {
      if (Clock::now() > give_up) return false;
      ReadFor(run, 5);
    }
    return true;
  }
};

struct Frame {
  std::size_t bytes;
  Clock::time_point at;
};

// Each frame in what was received, from one frame's start to the next's.
std::vector<Frame> Frames(const Received& r) {
  std::vector<Frame> frames;
  std::size_t arrival = 0;
  std::size_t at = r.bytes.find(kFrameStart);
  while (at != std::string::npos) {
    const std::size_t next = r.bytes.find(kFrameStart, at + 1);
    while (arrival + 1 < r.arrivals.size() && r.arrivals[arrival].first <= at) ++arrival;
    frames.push_back({(next == std::string::npos ? r.bytes.size() : next) - at,
                      r.arrivals.empty() ? Clock::time_point{} : r.arrivals[arrival].second});
    at = next;
  }
  return frames;
}

struct FadeFigure {
  double total = 0, mean = 0, worst = 0, frames = 0;
};

// A fade from frame `first` on: its 64 steps take 64 retrace frames of
// 1/70 s; a step that changes no colour the terminal can show sends nothing.
// The mean is per step, over the 64.
FadeFigure Fade(const std::vector<Frame>& frames, std::size_t first) {
  FadeFigure f;
  if (first >= frames.size()) return f;
  const auto end = frames[first].at + std::chrono::microseconds(kFadeSteps * 14'286 - 7'000);
  for (std::size_t i = first; i < frames.size() && frames[i].at < end; ++i) {
    f.total += static_cast<double>(frames[i].bytes);
    f.worst = std::max(f.worst, static_cast<double>(frames[i].bytes));
    ++f.frames;
  }
  f.mean = f.total / kFadeSteps;
  return f;
}

void Report(benchmark::State& state, const std::string& name, const FadeFigure& f) {
  state.counters[name + "_mean_step_B"] = f.mean;
  state.counters[name + "_worst_step_B"] = f.worst;
  state.counters[name + "_whole_fade_KB"] = f.total / 1024.0;
  state.counters[name + "_frames"] = f.frames;
}

// The first frame from `from` on that is much bigger than a marquee step:
// the first step of the fade a key started.
std::size_t FirstFadeStep(const std::vector<Frame>& frames, std::size_t from) {
  const std::size_t marquee = from > 0 ? frames[from - 1].bytes : 0;
  while (from < frames.size() && frames[from].bytes < 2 * marquee) ++from;
  return from;
}

// With /N the first frames are the title's flash and then the menu's, each
// 64 retrace-paced steps, the first of each drawing its screen as well.
// Enter then fades the menu out before the Dist form comes. A second run ends
// with Esc: the menu is cleared, the farewell art drawn and flashed in.
void WholeFadesOfTheRealScreens(benchmark::State& state, Env env) {
  for (auto _ : state) {
    {
      PtyRun run({"/N"}, env);
      Received r;
      if (!r.ReadUntil(run, kMenuMarquee, 20'000)) {
        state.SkipWithError("the menu never came up");
        return;
      }
      r.ReadFor(run, 300);
      const std::size_t before_enter = Frames(r).size();
      run.Send("\r");
      r.ReadFor(run, 2000);
      const std::vector<Frame> frames = Frames(r);
      Report(state, "title_flash", Fade(frames, 0));
      const FadeFigure title = Fade(frames, 0);
      Report(state, "menu_flash", Fade(frames, static_cast<std::size_t>(title.frames)));
      Report(state, "menu_fade_out", Fade(frames, FirstFadeStep(frames, before_enter)));
      run.Send("\x1c");  // the break key
      run.Finish(5000);
    }
    {
      PtyRun run({"/N"}, env);
      Received r;
      if (!r.ReadUntil(run, kMenuMarquee, 20'000)) {
        state.SkipWithError("the menu never came up");
        return;
      }
      r.ReadFor(run, 300);
      const std::size_t before_esc = Frames(r).size();
      run.Send("\x1b");
      r.ReadFor(run, 1500);
      const std::vector<Frame> frames = Frames(r);
      Report(state, "farewell_flash", Fade(frames, FirstFadeStep(frames, before_esc)));
      run.Finish(5000);
    }
  }
}
BENCHMARK_CAPTURE(WholeFadesOfTheRealScreens, truecolor, Env{{"COLORTERM", "truecolor"}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WholeFadesOfTheRealScreens, c256, Env{{"COLORTERM", ""}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WholeFadesOfTheRealScreens, osc4_palette,
                  Env{{"COLORTERM", "truecolor"}, {"QM_PALETTE", "1"}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WholeFadesOfTheRealScreens, linux_palette,
                  Env{{"COLORTERM", ""}, {"TERM", "linux"}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A sound card whose output is SDL's disk output into /dev/null, paced like
// a real card. With /S the card is there and the music is not.
const Env kCardOnDisk = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}};

enum class WayOut { kSigterm, kBreakKey, kEsc };

// From the moment the way out is taken at the idle menu (the signal sent, the
// key written) to the end of the process, on the real clock.
void ExitLatency(benchmark::State& state, WayOut way, bool music) {
  std::vector<double> ms;
  for (auto _ : state) {
    PtyRun run(music ? std::vector<std::string>{} : std::vector<std::string>{"/S"}, kCardOnDisk,
               QM_SOURCE_DIR);
    Received r;
    if (!r.ReadUntil(run, kMenuMarquee, 30'000)) {
      state.SkipWithError("the menu never came up");
      return;
    }
    r.ReadFor(run, 700);
    const auto start = Clock::now();
    switch (way) {
      case WayOut::kSigterm:
        kill(run.Pid(), SIGTERM);
        break;
      case WayOut::kBreakKey:
        run.Send("\x1c");
        break;
      case WayOut::kEsc:
        run.Send("\x1b");
        break;
    }
    const int code = run.Finish(10'000);
    if (code != (way == WayOut::kEsc ? 0 : 255)) {
      state.SkipWithError("the program did not end with its exit code");
      return;
    }
    const double t = std::chrono::duration<double, std::milli>(run.EndTime() - start).count();
    ms.push_back(t);
    state.SetIterationTime(t / 1000.0);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
  state.counters["best_ms"] = ms.front();
}
BENCHMARK_CAPTURE(ExitLatency, sigterm_music, WayOut::kSigterm, true)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExitLatency, sigterm_no_music, WayOut::kSigterm, false)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExitLatency, break_key_music, WayOut::kBreakKey, true)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExitLatency, break_key_no_music, WayOut::kBreakKey, false)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExitLatency, esc_music, WayOut::kEsc, true)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExitLatency, esc_no_music, WayOut::kEsc, false)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
