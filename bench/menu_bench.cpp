// The menu is the program's idle state: the real qmapp, on a pseudo-terminal
// of its own, left alone in the menu for a while. Reports the CPU it uses per
// second (all its threads) and the bytes it sends per presented frame; every
// marquee step is one frame. Beside it, in the same window, runs its floor
// (idle_floor.h): the same wakes and writes and nothing else, and the
// program's cost is given as a ratio to that too.
//
//   QMAPP=path/to/qmapp      the binary (default: ../qmapp beside this one)
//   QM_BENCH_SECONDS=10      how long the menu is watched
//   QM_BENCH_AUDIO_FRAMES    the audio buffer the floor wakes for (default: the
//                            player's; for a qmapp built with another)
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/mod_player.h"
#include "idle_floor.h"
#include "pc/machine.h"
#include "pty_run.h"

namespace {

using qmbench::Clock;
using qmbench::PtyRun;

using Env = std::vector<std::pair<std::string, std::string>>;
// No sound card in the machine; or a card whose output is SDL's disk output
// into /dev/null, which takes the music at the pace of a real sound card.
const Env kNoCard = {{"QM_SBCARD", "none"}};
const Env kCardOnDisk = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}};
// The same in the 256-colour set, as in a terminal that takes no 24-bit colour.
const Env kCardOnDisk256 = {
    {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}, {"QM_COLOR", "256"}};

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

// What the idle program cannot help doing, for its floor: a marquee step
// every retrace frame with a card (70 a second), every other frame without
// one (35); with music, an audio buffer of the player's size at its 16 kHz.
struct Idle {
  std::vector<std::string> args;
  Env env;
  int frames_per_step;
  bool music;
};
constexpr int64_t kRetraceFrameNs = pc::Machine::kFrameNs;

int AudioFrames() {
  const char* s = std::getenv("QM_BENCH_AUDIO_FRAMES");
  const int frames = s != nullptr ? std::atoi(s) : 0;
  return frames > 0 ? frames : audio::ModPlayer::kBufferFrames;
}
constexpr int kMusicRate = 16000;

// What one side sent. Each frame is one write and is read as it comes (the
// frames are 14 ms apart or more), so each read is one frame: a terminal
// that gives no sign of synchronized output gets frames without its marks.
struct Sent {
  std::string bytes;
  std::string last;  // the last read
  int reads = 0;
  void Clear() {
    bytes.clear();
    reads = 0;
  }
};

// Reads what either sends, for up to `ms`.
void ReadBoth(int program_fd, Sent& program, int floor_fd, Sent& floor, int ms) {
  pollfd fds[2] = {{program_fd, POLLIN, 0}, {floor_fd, POLLIN, 0}};
  const int count = floor_fd < 0 ? 1 : 2;
  if (poll(fds, count, ms) <= 0) return;
  Sent* sides[2] = {&program, &floor};
  for (int i = 0; i < count; ++i) {
    if ((fds[i].revents & POLLIN) == 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n <= 0) continue;
    sides[i]->bytes.append(buf, static_cast<std::size_t>(n));
    sides[i]->last.assign(buf, static_cast<std::size_t>(n));
    ++sides[i]->reads;
  }
}

void IdleMenu(benchmark::State& state, const Idle& idle) {
  for (auto _ : state) {
    PtyRun run(idle.args, idle.env, QM_SOURCE_DIR);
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
    Sent program, floor_sent;
    for (const auto settle = Clock::now() + std::chrono::milliseconds(500);
         Clock::now() < settle;) {
      ReadBoth(run.MasterFd(), program, -1, floor_sent, 20);
    }
    const int64_t audio_ns = idle.music ? int64_t{AudioFrames()} * 1'000'000'000 / kMusicRate : 0;
    qmbench::IdleFloor floor(idle.frames_per_step * kRetraceFrameNs, program.last, audio_ns,
                             static_cast<std::size_t>(AudioFrames()) * 4);
    if (!floor.Started() || program.last.empty()) {
      state.SkipWithError("could not start the floor loop");
      return;
    }
    for (const auto settle = Clock::now() + std::chrono::milliseconds(300);
         Clock::now() < settle;) {
      ReadBoth(run.MasterFd(), program, floor.MasterFd(), floor_sent, 20);
    }

    program.Clear();
    floor_sent.Clear();
    const int64_t cpu0 = CpuNs(run.Pid());
    const int64_t floor0 = CpuNs(floor.Pid());
    const auto t0 = Clock::now();
    const auto until = t0 + std::chrono::duration<double>(WatchSeconds());
    while (Clock::now() < until) {
      ReadBoth(run.MasterFd(), program, floor.MasterFd(), floor_sent, 20);
    }
    const int64_t cpu1 = CpuNs(run.Pid());
    const int64_t floor1 = CpuNs(floor.Pid());
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);

    const double frames = program.reads;
    const double cpu = 100.0 * static_cast<double>(cpu1 - cpu0) / 1e9 / wall;
    const double floor_cpu = 100.0 * static_cast<double>(floor1 - floor0) / 1e9 / wall;
    state.counters["cpu_percent_of_a_core"] = cpu;
    state.counters["floor_percent_of_a_core"] = floor_cpu;
    state.counters["ratio_to_floor"] = floor_cpu > 0 ? cpu / floor_cpu : 0;
    state.counters["frames_per_s"] = frames / wall;
    state.counters["floor_frames_per_s"] = floor_sent.reads / wall;
    const auto bytes = static_cast<double>(program.bytes.size());
    state.counters["bytes_per_frame"] = frames > 0 ? bytes / frames : 0;
    state.counters["bytes_per_s"] = bytes / wall;

    run.Send("\x1b");
    if (run.Finish(5000) != 0) state.SkipWithError("Esc did not end the program with code 0");
  }
}

BENCHMARK_CAPTURE(IdleMenu, no_detection, Idle{{"/N"}, kNoCard, 2, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, no_card, Idle{{}, kNoCard, 2, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, card_no_music, Idle{{"/S"}, kCardOnDisk, 1, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, card_and_music, Idle{{}, kCardOnDisk, 1, true})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(IdleMenu, card_no_music_256_colours, Idle{{"/S"}, kCardOnDisk256, 1, false})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
