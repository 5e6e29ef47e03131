/*
 * Puts the terminal into raw mode, moves bytes to and from it, and hands it back on Restore, a
 * fatal signal or a stop. Open saves the modes and installs the signal handlers, which work on the
 * process-wide g_terminal because they have no object to work on. The break, resize and continue
 * handlers set a flag there and wake the poll in Wait; the caller then collects the flags with the
 * Take calls. Restore undoes Open and has to come before another Tty can open.
 */
#include "terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "host/signal_waker.h"

namespace term {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};

// The terminal's state that the signal handlers need. A process has one
// controlling terminal and one set of handlers, so this is the process's,
// not any one Tty object's: Open refuses a second Tty while one is open.
struct ProcessTerminal {
  std::atomic<bool> break_signal{false};
  std::atomic<bool> resized{false};
  std::atomic<bool> resumed{false};
  int fd = -1;
  termios saved_modes{};
  bool modes_saved = false;
  termios raw_modes{};
  // The bytes that hand the screen back, written by a fatal signal's handler.
  std::array<char, 512> emergency{};
  // Zero means there is nothing to write; the handler reads this before it touches the bytes.
  std::atomic<std::size_t> emergency_length{0};
  void (*fatal_hook)(int) = nullptr;
  // The handlers that were there before ours, put back at Restore.
  struct sigaction old_break[std::size(kBreakSignals)];
  struct sigaction old_fatal[std::size(kFatalSignals)];
  struct sigaction old_winch, old_stop, old_cont;
};
ProcessTerminal g_terminal;

void Wake() {
  host::SignalWaker::Wake();
}

void OnBreakSignal(int) {
  g_terminal.break_signal = true;
  Wake();
}

void OnResize(int) {
  g_terminal.resized = true;
  Wake();
}

// From a signal handler: the prepared restore string, the hook, the saved modes.
void HandBackTerminal(int when) {
  if (g_terminal.fd < 0) return;
  const std::size_t n = g_terminal.emergency_length.load();
  if (n > 0) [[maybe_unused]]
    const ssize_t r = write(g_terminal.fd, g_terminal.emergency.data(), n);
  if (g_terminal.fatal_hook != nullptr) g_terminal.fatal_hook(g_terminal.fd);
  if (g_terminal.modes_saved) tcsetattr(g_terminal.fd, when, &g_terminal.saved_modes);
}

void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  // TCSAFLUSH drops unread keys, so they don't reach the shell after the process dies.
  HandBackTerminal(TCSAFLUSH);
  // The signal is blocked while its own handler runs, so the raise below takes effect on return.
  // With the default action back, the process then ends with that signal as its status.
  signal(sig, SIG_DFL);
  errno = saved_errno;
  raise(sig);
}

void OnContinue(int) {
  const int saved_errno = errno;
  if (g_terminal.fd >= 0) tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.raw_modes);
  g_terminal.resumed = true;
  Wake();
  errno = saved_errno;
}

// Stopped from outside (kill -TSTP; the keyboard sends no such signal in raw
// mode): the terminal is handed back for the while, as at the end.
void OnStop(int) {
  const int saved_errno = errno;
  // TCSADRAIN, unlike the fatal path's flush, keeps keys that were typed but not yet read.
  HandBackTerminal(TCSADRAIN);
  struct sigaction dfl {
  }, ours{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // SIGTSTP is blocked inside its own handler; without this the raise would stay pending and the
  // process would run on with the terminal handed back.
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here, unless no shell is left that could continue us
  sigaction(SIGTSTP, &ours, nullptr);
  // Called directly because no SIGCONT comes when the stop did not take place, and the raw modes
  // must return either way. Running twice does no harm.
  OnContinue(SIGCONT);
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // SA_RESETHAND lets a second fault inside the handler kill the process instead of looping.
  // SA_RESTART resumes an interrupted read or write, but ppoll still fails with EINTR.
  sa.sa_flags = handler == OnFatalSignal ? SA_RESETHAND : SA_RESTART;
  sigaction(sig, &sa, old);
}

// Without ISIG, Ctrl-C arrives as byte 3 instead of a signal; without ICRNL, Enter stays a
// carriage return; without OPOST, a newline in the output needs its own carriage return.
termios RawModes(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

void Tty::SetFatalHook(void (*hook)(int fd)) {
  g_terminal.fatal_hook = hook;
}

bool Tty::Open(const char* path) {
  if (fd_ >= 0) return true;
  if (g_terminal.fd >= 0) return false;  // another Tty has the process's terminal
  const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios modes{};
  // The waker has to be open before any handler is installed, since the handlers call it.
  if (tcgetattr(fd, &modes) != 0 || !host::SignalWaker::Open()) {
    close(fd);
    return false;
  }
  g_terminal.saved_modes = modes;
  g_terminal.modes_saved = true;
  g_terminal.fd = fd;
  fd_ = fd;
  for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) {
    Install(kBreakSignals[i], OnBreakSignal, &g_terminal.old_break[i]);
  }
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    Install(kFatalSignals[i], OnFatalSignal, &g_terminal.old_fatal[i]);
  }
  Install(SIGWINCH, OnResize, &g_terminal.old_winch);
  Install(SIGCONT, OnContinue, &g_terminal.old_cont);
  // A shell without job control starts us with stops ignored; leave it so.
  sigaction(SIGTSTP, nullptr, &g_terminal.old_stop);
  if (g_terminal.old_stop.sa_handler == SIG_DFL) Install(SIGTSTP, OnStop, &g_terminal.old_stop);
  g_terminal.raw_modes = RawModes(modes);
  if (tcsetattr(fd, TCSAFLUSH, &g_terminal.raw_modes) != 0) {
    // Takes the handlers out again and closes the descriptor, so a later Open can start afresh.
    Restore({});
    return false;
  }
  return true;
}

// At most 512 bytes are kept. The length is zero during the copy, so a signal landing in the
// middle writes nothing rather than a mix of old and new.
void Tty::SetEmergencyRestore(std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), g_terminal.emergency.size());
  g_terminal.emergency_length = 0;
  std::memcpy(g_terminal.emergency.data(), bytes.data(), n);
  g_terminal.emergency_length = n;
}

void Tty::Restore(std::string_view final_bytes) {
  if (fd_ < 0) return;
  if (!final_bytes.empty()) Write(final_bytes);
  // The screen is already handed back, so a fatal signal from here on must not write the string
  // again.
  g_terminal.emergency_length = 0;
  if (g_terminal.modes_saved) tcsetattr(fd_, TCSAFLUSH, &g_terminal.saved_modes);
  for (std::size_t i = 0; i < std::size(kBreakSignals); ++i) {
    sigaction(kBreakSignals[i], &g_terminal.old_break[i], nullptr);
  }
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &g_terminal.old_fatal[i], nullptr);
  }
  sigaction(SIGWINCH, &g_terminal.old_winch, nullptr);
  sigaction(SIGCONT, &g_terminal.old_cont, nullptr);
  sigaction(SIGTSTP, &g_terminal.old_stop, nullptr);
  g_terminal.fd = -1;
  g_terminal.modes_saved = false;
  close(fd_);
  fd_ = -1;
  // Closed last, once none of our handlers is left to wake it.
  host::SignalWaker::Close();
}

bool Tty::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  std::size_t done = 0;
  // A write may take only part of the bytes. A full terminal is polled for up to 100 ms and tried
  // again; other errors except EINTR mark it gone.
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      gone_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

TtySize Tty::Size() const {
  winsize ws{};
  if (fd_ < 0 || ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return {80, 25};
  return {ws.ws_col, ws.ws_row};
}

bool Tty::Wait(int64_t timeout_ns, std::string& input) {
  if (fd_ < 0) return false;
  pollfd fds[2] = {{host::SignalWaker::fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
  // A hung-up terminal would make each poll return at once, so after that only the waker is
  // watched.
  const nfds_t count = gone_ ? 1 : 2;
  timespec ts{};
  timespec* limit = nullptr;
  if (timeout_ns >= 0) {
    // 1'500'000'000 ns becomes 1 s and 500'000'000 ns; a negative timeout leaves limit null and
    // waits without end.
    ts = {static_cast<time_t>(timeout_ns / 1'000'000'000),
          static_cast<long>(timeout_ns % 1'000'000'000)};
    limit = &ts;
  }
  const int ready = ppoll(fds, count, limit, nullptr);
  if (ready == 0) return false;
  if (ready < 0) return true;  // a signal came
  if ((fds[0].revents & POLLIN) != 0) host::SignalWaker::Drain();
  if (gone_) return true;
  if ((fds[1].revents & POLLIN) != 0) {
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      input.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) gone_ = true;
  }
  // Reached only when the read gave no bytes, so input still queued at a hangup is taken by
  // earlier calls first.
  if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
  return true;
}

// Reads and clears in one step, so a signal between the two is not lost; several before one call
// count as one.
bool Tty::TakeBreak() {
  return g_terminal.break_signal.exchange(false);
}
bool Tty::TakeResize() {
  return g_terminal.resized.exchange(false);
}
bool Tty::TakeResume() {
  return g_terminal.resumed.exchange(false);
}

}  // namespace term
