// The real qmdoor under a flood from its caller: its peak memory, the CPU it
// spends, and how long it takes to end after SIGTERM while the flood goes on.
// Each run is one call of FloodSeconds on a socket pair, as a BBS hands it over.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// How long the flood runs before SIGTERM; a door that exits sooner cuts the wait short.
constexpr auto kFloodTime = std::chrono::seconds(3);

enum class Flood {
  kRaw,          // every byte value but Ctrl-C, as fast as the door takes them
  kNegotiation,  // telnet requests, and the caller never reads the replies
  kBurst,        // one megabyte of keys at once, then a megabyte sub-negotiation
};

// One call's figures. end_ms stays 0 when the door ended before SIGTERM was due; if no temporary
// directory can be made, every field keeps its default.
struct Outcome {
  double cpu_seconds = 0, end_ms = 0, sent_mb = 0;
  long max_rss_kb = 0;
  bool ended_by_itself = false;
};

// Forks the door, then floods it from one thread and drains its output from another, while the
// calling thread polls for its exit and takes its resource usage.
Outcome RunFlood(Flood kind) {
  char answers[] = "/tmp/qm_flood_bench_XXXXXX";
  if (mkdtemp(answers) == nullptr) return {};
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  std::vector<std::string> args = {QM_DOOR_BINARY, "--socket", "3",  "--answers", answers,
                                   "--output",     "ansi",     "--", "/N"};
  // These pointers reach into the strings of args, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand; a copy made by dup2 starts without it.
    if (fds[0] == 3) {
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(fds[0], 3);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With the parent's copy closed, the door's exit shows up as an end of file or a failed send on
  // the caller's end.
  close(fds[0]);
  const int fd = fds[1];
  // Neither thread may block in a socket call, or it would not see stop.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  std::thread reader([&] {
    char buf[65536];
    // For kNegotiation this ends at once, so the door's replies pile up unread.
    while (!stop && kind != Flood::kNegotiation) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && recv(fd, buf, sizeof buf, 0) == 0) break;
    }
  });
  std::string chunk;
  if (kind == Flood::kRaw) {
    for (int i = 0; i < 65536; ++i) chunk += static_cast<char>(i % 256 == 3 ? 'x' : i % 256);
  } else if (kind == Flood::kNegotiation) {
    // 20000 three-byte requests make 60000 bytes, cycling through options 100 to 199.
    for (int i = 0; i < 20000; ++i) chunk += {'\xff', '\xfd', static_cast<char>(100 + i % 100)};
  } else {
    // Sent once: 2 * 1048576 + 5 = 2097157 bytes.
    chunk = std::string(1 << 20, 'x') + "\xff\xfa\x1f" + std::string(1 << 20, '\r') + "\xff\xf0";
  }
  std::thread flooder([&] {
    std::size_t at = 0;
    while (!stop) {
      // A send may take only part of the chunk, so at remembers where to resume. MSG_NOSIGNAL
      // turns a closed peer into an error instead of a SIGPIPE that would kill the benchmark.
      const ssize_t n = send(fd, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) break;
      if (n > 0) {
        sent += static_cast<uint64_t>(n);
        at += static_cast<std::size_t>(n);
        if (at == chunk.size()) {
          if (kind == Flood::kBurst) break;
          at = 0;
        }
      } else {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 5);
      }
    }
  });
  Outcome out;
  int status = 0;
  rusage usage{};
  const auto until = Clock::now() + kFloodTime;
  // wait4 fills usage only when it reaps the door.
  while (Clock::now() < until && wait4(pid, &status, WNOHANG, &usage) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto term = Clock::now();
  out.ended_by_itself = kill(pid, 0) != 0 || waitpid(pid, &status, WNOHANG) == pid;
  if (!out.ended_by_itself) {
    kill(pid, SIGTERM);
    const auto limit = term + std::chrono::seconds(10);
    // Polling each millisecond limits how finely end_ms can be read; after 10 s the door is
    // killed.
    while (wait4(pid, &status, WNOHANG, &usage) == 0 && Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    out.end_ms = std::chrono::duration<double, std::milli>(Clock::now() - term).count();
    if (Clock::now() >= limit) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
    }
  } else if (usage.ru_maxrss == 0) {
    wait4(pid, &status, 0, &usage);
  }
  stop = true;
  // Shut down before the joins, so a thread waiting in poll wakes; closed only after them, so
  // neither uses a dead descriptor.
  shutdown(fd, SHUT_RDWR);
  flooder.join();
  reader.join();
  close(fd);
  out.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  out.max_rss_kb = usage.ru_maxrss;
  std::filesystem::remove_all(answers);
  out.sent_mb = static_cast<double>(sent) / 1e6;
  return out;
}

// The counters show the last iteration's call.
void DoorFlood(benchmark::State& state, Flood kind) {
  Outcome o;
  for (auto _ : state) o = RunFlood(kind);
  state.counters["peak_rss_MB"] = static_cast<double>(o.max_rss_kb) / 1024.0;
  state.counters["cpu_s"] = o.cpu_seconds;
  state.counters["sigterm_to_end_ms"] = o.end_ms;
  state.counters["ended_by_itself"] = o.ended_by_itself ? 1 : 0;
  state.counters["caller_sent_MB"] = o.sent_mb;
}

void BM_DoorFloodRawBytes(benchmark::State& s) {
  DoorFlood(s, Flood::kRaw);
}
void BM_DoorFloodNegotiationNeverRead(benchmark::State& s) {
  DoorFlood(s, Flood::kNegotiation);
}
void BM_DoorFloodMegabyteBurst(benchmark::State& s) {
  DoorFlood(s, Flood::kBurst);
}

// Real time, since the work is done in another process while this one mostly sleeps.
BENCHMARK(BM_DoorFloodRawBytes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DoorFloodNegotiationNeverRead)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DoorFloodMegabyteBurst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
