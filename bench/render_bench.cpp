// The terminal renderer: bytes and time per frame for the frames the program
// really makes. Targets: a marquee step under 400 bytes, a fade step of the
// menu screen under 14 KB (under 400 bytes in palette mode), and each frame
// in under 0.2 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "pc/keyboard.h"
#include "screen/screen_images.h"
#include "terminal/renderer.h"

namespace {

using host::OutputMode;
using term::Renderer;

constexpr int kMarqueeRow = 19;

pc::TextCells MenuCells() {
  pc::TextCells cells;
  const qm::ScreenImage& image = qm::MenuScreen();
  std::copy(image.begin() + 6, image.end(), cells.Bytes().begin());
  return cells;
}

// The DAC part of the way through a 64-step fade from the power-on palette.
pc::Dac FadedDac(int step) {
  pc::Dac dac;
  std::array<uint8_t, 768> e = pc::Dac::PowerOnPalette();
  for (uint8_t& v : e) v = static_cast<uint8_t>(v * (64 - step) / 64);
  dac.SetEntries(e);
  return dac;
}

void Report(benchmark::State& state, std::size_t bytes) {
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

OutputMode ModeArg(const benchmark::State& state) {
  return static_cast<OutputMode>(state.range(0));
}

void ModeArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("mode");
  for (const OutputMode m : {OutputMode::kTrueColor, OutputMode::k256, OutputMode::kPaletteLinux,
                             OutputMode::kPaletteOsc}) {
    b->Arg(static_cast<int>(m));
  }
}

void BM_FirstPaint(benchmark::State& state) {
  const pc::TextCells cells = MenuCells();
  const pc::Dac dac;
  std::size_t bytes = 0;
  for (auto _ : state) {
    Renderer r(ModeArg(state));
    r.SetLampRow(true);
    const std::string out = r.Frame({cells, dac});
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(host::OutputModeName(ModeArg(state))));
  Report(state, bytes);
}
BENCHMARK(BM_FirstPaint)->Apply(ModeArgs);

// One step of the menu's marquee: columns 3..77 of row 19 move one to the
// left with a new character entering, and the lamp chaser moves on.
void BM_MarqueeStep(benchmark::State& state) {
  pc::TextCells cells = MenuCells();
  const pc::Dac dac;
  static constexpr std::string_view kText =
      "Distribution sites carry our releases to their callers the day they come out, "
      "and get them first.  ";
  for (int x = 3; x <= 77; ++x) {
    cells.Char(x, kMarqueeRow) = static_cast<uint8_t>(kText[x % kText.size()]);
    cells.Attr(x, kMarqueeRow) = 0x0E;
  }
  Renderer r(ModeArg(state));
  r.SetLampRow(true);
  r.Frame({cells, dac});
  static constexpr uint8_t kChase[] = {pc::kbflag::kNumLock, pc::kbflag::kCapsLock,
                                       pc::kbflag::kScrollLock};
  std::size_t bytes = 0, next = 0, lamp = 0;
  for (auto _ : state) {
    for (int x = 3; x < 77; ++x) cells.Char(x, kMarqueeRow) = cells.Char(x + 1, kMarqueeRow);
    cells.Char(77, kMarqueeRow) = static_cast<uint8_t>(kText[next++ % kText.size()]);
    const std::string out = r.Frame({cells, dac, kChase[lamp++ % 3]});
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(host::OutputModeName(ModeArg(state))));
  Report(state, bytes);
}
BENCHMARK(BM_MarqueeStep)->Apply(ModeArgs);

// Fade steps of a screen: the DAC moves one step on, every colour changes.
void RunFadeSteps(benchmark::State& state, const pc::TextCells& cells) {
  const pc::Dac a = FadedDac(20), b = FadedDac(21);
  Renderer r(ModeArg(state));
  r.SetLampRow(true);
  r.Frame({cells, a});
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const std::string out = r.Frame({cells, flip ? b : a});
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(host::OutputModeName(ModeArg(state))));
  Report(state, bytes);
}

void BM_FadeStep(benchmark::State& state) {
  RunFadeSteps(state, MenuCells());
}
BENCHMARK(BM_FadeStep)->Apply(ModeArgs);

// The worst a fade step can be: every cell a different glyph and colour pair.
void BM_FadeStepBusyScreen(benchmark::State& state) {
  pc::TextCells cells;
  for (int i = 0; i < pc::kColumns * pc::kRows; ++i) {
    cells.Bytes()[2 * i] = static_cast<uint8_t>('!' + i % 90);
    cells.Bytes()[2 * i + 1] = static_cast<uint8_t>(1 + i % 127);
  }
  RunFadeSteps(state, cells);
}
BENCHMARK(BM_FadeStepBusyScreen)->Apply(ModeArgs);

}  // namespace
