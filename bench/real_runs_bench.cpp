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

// The bytes of each frame in `out`, from one frame's start to the next's.
std::vector<std::size_t> FrameSizes(const std::string& out) {
  std::vector<std::size_t> sizes;
  std::size_t at = out.find(kFrameStart);
  while (at != std::string::npos) {
    const std::size_t next = out.find(kFrameStart, at + 1);
    sizes.push_back((next == std::string::npos ? out.size() : next) - at);
    at = next;
  }
  return sizes;
}

struct FadeFigure {
  double total = 0, mean = 0, worst = 0;
};

// Frames [first, first + kFadeSteps) of `sizes`: one fade, a frame a step.
FadeFigure Fade(const std::vector<std::size_t>& sizes, std::size_t first) {
  FadeFigure f;
  if (sizes.size() < first + kFadeSteps) return f;
  for (std::size_t i = first; i < first + kFadeSteps; ++i) {
    f.total += static_cast<double>(sizes[i]);
    f.worst = std::max(f.worst, static_cast<double>(sizes[i]));
  }
  f.mean = f.total / kFadeSteps;
  return f;
}

void Report(benchmark::State& state, const std::string& name, const FadeFigure& f) {
  state.counters[name + "_mean_step_B"] = f.mean;
  state.counters[name + "_worst_step_B"] = f.worst;
  state.counters[name + "_whole_fade_KB"] = f.total / 1024.0;
}

// Reads for `ms` more, keeping what comes.
void ReadFor(PtyRun& run, int ms, std::string& out) {
  for (const auto until = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < until;) {
    run.Read(5, out);
  }
}

// With /N the first frames are the title's flash and then the menu's (each
// 64 retrace-paced steps, the first of each also draws the screen). Enter
// then fades the menu out before the Dist form comes. A second run ends with
// Esc, whose farewell screen flashes in. Each figure is taken over the 64
// frames from a fade's first step: where two steps fell into one retrace
// frame, the frame that draws the next screen is among them.
void WholeFadesOfTheRealScreens(benchmark::State& state, Env env) {
  for (auto _ : state) {
    std::string out;
    {
      PtyRun run({"/N"}, env);
      if (!run.ReadUntil(kMenuMarquee, 20'000, out)) {
        state.SkipWithError("the menu never came up");
        return;
      }
      ReadFor(run, 300, out);
      const std::size_t before_enter = FrameSizes(out).size();
      run.Send("\r");
      ReadFor(run, 2000, out);
      const std::vector<std::size_t> sizes = FrameSizes(out);
      Report(state, "title_flash", Fade(sizes, 0));
      Report(state, "menu_flash", Fade(sizes, kFadeSteps));
      // The first frame after Enter may still be the marquee's last step; the
      // fade's first step is the first frame after it much bigger than a
      // marquee step.
      std::size_t first_step = before_enter;
      while (first_step < sizes.size() && sizes[first_step] < 2 * sizes[before_enter - 1]) {
        ++first_step;
      }
      Report(state, "menu_fade_out", Fade(sizes, first_step));
      run.Send("\x1c");  // the break key
      run.Finish(5000);
    }
    out.clear();
    {
      PtyRun run({"/N"}, env);
      if (!run.ReadUntil(kMenuMarquee, 20'000, out)) {
        state.SkipWithError("the menu never came up");
        return;
      }
      ReadFor(run, 300, out);
      const std::size_t before_esc = FrameSizes(out).size();
      run.Send("\x1b");
      ReadFor(run, 1500, out);
      // The frame that clears the menu and draws the farewell art, then the
      // flash: the last frames before the end.
      const std::vector<std::size_t> sizes = FrameSizes(out);
      Report(state, "farewell_flash", Fade(sizes, std::max(before_esc, sizes.size() - kFadeSteps)));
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
    std::string out;
    if (!run.ReadUntil(kMenuMarquee, 30'000, out)) {
      state.SkipWithError("the menu never came up");
      return;
    }
    ReadFor(run, 700, out);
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
