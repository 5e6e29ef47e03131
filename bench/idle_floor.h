#pragma once
// The floor of the idle menu's cost: a process that does nothing but what
// the idle program cannot help doing, on a pseudo-terminal of its own beside
// the program. Its main thread sleeps in ppoll on its terminal and a pipe of
// its own (as the program waits for keys and signals), and once a step writes
// one frame (the bytes of one of the program's marquee frames). With music
// its second thread wakes once an audio buffer and writes the buffer to
// /dev/null, as SDL's disk output does for the program's audio thread.
//
// Run in the same watch window as the program, the two share whatever the
// machine does meanwhile (how deep the processors sleep, other work), so
// their ratio holds from one run and one day to the next where the figures
// alone do not.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qmbench {

class IdleFloor {
 public:
  // Every step_ns one frame of these bytes; with audio_buffer_ns > 0, a
  // write of audio_bytes to /dev/null every audio_buffer_ns as well.
  IdleFloor(int64_t step_ns, std::string frame, int64_t audio_buffer_ns = 0,
            std::size_t audio_bytes = 0) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 26;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      Run(step_ns, frame, audio_buffer_ns, audio_bytes);
      _exit(0);
    }
  }
  ~IdleFloor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  IdleFloor(const IdleFloor&) = delete;
  IdleFloor& operator=(const IdleFloor&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Where its frames are read, as a terminal reads them.
  int MasterFd() const { return master_; }

 private:
  static int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
  }
  static timespec Span(int64_t ns) {
    ns = ns < 0 ? 0 : ns;
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  }

  [[noreturn]] static void Run(int64_t step_ns, const std::string& frame, int64_t audio_buffer_ns,
                               std::size_t audio_bytes) {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
      cfmakeraw(&modes);
      tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    if (audio_buffer_ns > 0) {
      std::thread([audio_buffer_ns, audio_bytes] {
        const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const std::vector<char> buffer(audio_bytes);
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (;;) {
          next.tv_nsec += audio_buffer_ns;
          while (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
          }
          clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
          [[maybe_unused]] auto n = write(sink, buffer.data(), buffer.size());
        }
      }).detach();
    }
    int waker[2];
    if (pipe2(waker, O_CLOEXEC | O_NONBLOCK) != 0) _exit(1);
    int64_t deadline = Now();
    for (;;) {
      if (write(STDOUT_FILENO, frame.data(), frame.size()) < 0) _exit(0);  // the reader is gone
      deadline += step_ns;
      pollfd fds[2] = {{waker[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      const timespec limit = Span(deadline - Now());
      ppoll(fds, 2, &limit, nullptr);
    }
  }

  int master_ = -1;
  pid_t pid_ = -1;
};

}  // namespace qmbench
