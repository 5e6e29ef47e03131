// What one fade of a real screen costs a BBS caller's line, in each screen
// mode of the door: bytes for the 64 steps of a fade out and of a grey flash in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "door/screen.h"
#include "pc/dac.h"
#include "pc/text_cells.h"
#include "screen/screen_images.h"

namespace {

pc::TextCells CellsOf(const qm::ScreenImage& image) {
  pc::TextCells cells;
  std::memcpy(cells.Bytes().data(), image.data() + 6, pc::kCellBytes);
  return cells;
}

// Level 63 is the saved palette; a flash blends from grey 50 toward it.
std::array<uint8_t, 768> Step(const std::array<uint8_t, 768>& saved, int level, bool flash) {
  std::array<uint8_t, 768> e{};
  for (std::size_t i = 0; i < e.size(); ++i) {
    e[i] = flash ? static_cast<uint8_t>(saved[i] + (50 - saved[i]) * level / 63)
                 : static_cast<uint8_t>(saved[i] * level / 63);
  }
  return e;
}

void FadeBytes(benchmark::State& state, door::DoorScreenMode mode, bool flash) {
  const pc::TextCells cells = CellsOf(qm::MenuScreen());
  std::size_t fade = 0, full = 0, worst_step = 0;
  for (auto _ : state) {
    pc::Dac dac;
    const auto saved = dac.Entries();
    door::DoorScreen screen(mode);
    screen.Start();
    if (flash) dac.SetEntries(Step(saved, 63, true));
    full = screen.Render(cells, dac).size();
    fade = worst_step = 0;
    for (int level = 63; level >= 0; --level) {
      dac.SetEntries(Step(saved, flash ? level : level, flash));
      const std::size_t n = screen.Render(cells, dac).size();
      fade += n;
      worst_step = std::max(worst_step, n);
    }
    benchmark::DoNotOptimize(fade);
  }
  state.counters["bytes_per_fade"] = static_cast<double>(fade);
  state.counters["first_draw_bytes"] = static_cast<double>(full);
  state.counters["worst_step_bytes"] = static_cast<double>(worst_step);
  // At 2400 baud a line carries 240 bytes a second.
  state.counters["seconds_at_2400"] = static_cast<double>(fade) / 240.0;
}

void BM_DoorFadeOutAnsiNearest(benchmark::State& s) {
  FadeBytes(s, {}, false);
}
void BM_DoorFadeOutAnsiPalette(benchmark::State& s) {
  FadeBytes(s, {host::OutputMode::kAnsiBbsPalette, {}}, false);
}
void BM_DoorFadeOutUtf8Truecolor(benchmark::State& s) {
  FadeBytes(s, {host::OutputMode::kTrueColor, {}}, false);
}
void BM_DoorFlashInAnsiNearest(benchmark::State& s) {
  FadeBytes(s, {}, true);
}
void BM_DoorFlashInAnsiPalette(benchmark::State& s) {
  FadeBytes(s, {host::OutputMode::kAnsiBbsPalette, {}}, true);
}
void BM_DoorFlashInUtf8Truecolor(benchmark::State& s) {
  FadeBytes(s, {host::OutputMode::kTrueColor, {}}, true);
}

BENCHMARK(BM_DoorFadeOutAnsiNearest);
BENCHMARK(BM_DoorFadeOutAnsiPalette);
BENCHMARK(BM_DoorFadeOutUtf8Truecolor);
BENCHMARK(BM_DoorFlashInAnsiNearest);
BENCHMARK(BM_DoorFlashInAnsiPalette);
BENCHMARK(BM_DoorFlashInUtf8Truecolor);

}  // namespace
