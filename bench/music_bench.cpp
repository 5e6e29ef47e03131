// What the background music costs, and whether it keeps flowing while the
// program works.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/mod_player.h"
#include "screen/marquee.h"
#include "screen/palette_fades.h"
#include "support/test_machine.h"

namespace {

constexpr int kRate = 16000;
const std::string kModulePath = std::string(QM_SOURCE_DIR) + "/QM_MUSIC.DAT";

std::vector<uint8_t> ReadModule() {
  std::ifstream in(kModulePath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// libxmp mixing one second of the tune at the program's rate, as the audio
// callback does it. The "core_pct" counter is the share of one core that
// playback takes.
void BM_MixOneSecondOfMusic(benchmark::State& state) {
  const std::vector<uint8_t> module = ReadModule();
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, module.data(), static_cast<long>(module.size())) != 0 ||
      xmp_start_player(ctx, kRate, 0) != 0) {
    state.SkipWithError("QM_MUSIC.DAT does not load");
    xmp_free_context(ctx);
    return;
  }
  std::vector<int16_t> buffer(audio::ModPlayer::kBufferFrames * 2);
  constexpr int kBuffersPerSecond = kRate / audio::ModPlayer::kBufferFrames + 1;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBuffersPerSecond; ++i) {
      xmp_play_buffer(ctx, buffer.data(), static_cast<int>(buffer.size() * 2), 0);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  const double spent_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double audio_s = static_cast<double>(state.iterations()) * kBuffersPerSecond *
                         audio::ModPlayer::kBufferFrames / kRate;
  state.counters["core_pct"] = 100.0 * spent_s / audio_s;
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}
BENCHMARK(BM_MixOneSecondOfMusic)->Unit(benchmark::kMicrosecond);

// One round of the program's busiest screen work on a headless machine:
// a fade out, a fade in and a stretch of the marquee. Virtual time makes it
// run flat out, so the audio thread competes with a fully busy main thread.
void BusyProgramRound() {
  qmtest::TestMachine t;
  t.backend.SetIdleLimit(3000);
  qm::Program& p = t.program;
  try {
    qm::CapturePalette(p.con, p.palette);
    qm::FadeOut(p.con, p.palette, 0);
    qm::FadeIn(p.con, p.palette, 0);
    qm::Marquee(p, 20, 2, 79, 0x0E, 10, "The music plays on while the text goes by.  ");
  } catch (const pc::Halt&) {
  }
}

// The real player on SDL's disk driver writing to /dev/null (paced like a
// sound card) for QM_BENCH_MUSIC_SECONDS (60 by default) of wall time while
// the main thread works. Underruns: gaps between callbacks of more than
// twice a buffer's length, or callbacks slower than the audio they make.
void BM_MusicFlowsWhileTheProgramWorks(benchmark::State& state) {
  const char* seconds_env = std::getenv("QM_BENCH_MUSIC_SECONDS");
  const double seconds = seconds_env != nullptr ? std::atof(seconds_env) : 60.0;
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  for (auto _ : state) {
    audio::ModPlayer player;
    player.DetectOutputs();
    player.SetChannelVolumes(255, 255, 255, 255);
    uint16_t result = 0xFFFF;
    player.PlayModule(result, qm::MusicPlayer::kSoundBlaster, kRate, 0,
                      audio::ModPlayer::kPlayOverAndOver, kModulePath);
    if (result != qm::MusicPlayer::kPlaying) {
      state.SkipWithError("the player did not start");
      return;
    }
    int rounds = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      BusyProgramRound();
      ++rounds;
    }
    const audio::ModPlayer::Stats s = player.GetStats();
    player.StopModule();
    const double buffer_ns = 1e9 * audio::ModPlayer::kBufferFrames / kRate;
    const double audio_s = static_cast<double>(s.frames) / kRate;
    state.counters["audio_s"] = audio_s;
    state.counters["program_rounds"] = rounds;
    state.counters["mix_core_pct"] =
        audio_s > 0 ? 100.0 * static_cast<double>(s.mix_ns) / 1e9 / audio_s : 0;
    state.counters["max_callback_ms"] = static_cast<double>(s.max_callback_ns) / 1e6;
    state.counters["max_gap_ms"] = static_cast<double>(s.max_gap_ns) / 1e6;
    state.counters["underruns"] = static_cast<double>(s.late_callbacks) +
                                  (static_cast<double>(s.max_gap_ns) > 2 * buffer_ns ? 1 : 0);
    state.counters["loops"] = s.loops;
  }
}
BENCHMARK(BM_MusicFlowsWhileTheProgramWorks)->Iterations(1)->Unit(benchmark::kSecond);

// How long StopModule takes from the call to its return (the ramp rendered,
// the output silent), at moments spread over the audio buffer's length, on
// SDL's disk output into /dev/null.
void BM_StopModule(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "disk", 0);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
  audio::ModPlayer player;
  player.DetectOutputs();
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    uint16_t result = 0xFFFF;
    player.PlayModule(result, qm::MusicPlayer::kSoundBlaster, kRate, 0,
                      audio::ModPlayer::kPlayOverAndOver, kModulePath);
    if (result != qm::MusicPlayer::kPlaying) {
      state.SkipWithError("the player did not start");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + 7 * (n++ % 5)));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    player.StopModule();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["worst_ms"] = ms.back();
}
BENCHMARK(BM_StopModule)->Iterations(25)->Unit(benchmark::kMillisecond);

}  // namespace
