#include "door/log.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/disk_files.h"

namespace door {
namespace {

enum class Sink { kStderr, kSyslog, kFile };

struct LogState {
  Sink sink = Sink::kStderr;
  bool chosen = false;  // by --log, so the caller's line changes nothing
  int fd = -1;
  std::string path;
  int node = -1;
};

LogState& State() {
  static LogState state;
  return state;
}

bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

void OpenSyslog() {
  // No LOG_CONS: a line that syslog cannot take must not land on a console.
  openlog("qmdoor", LOG_PID, LOG_USER);
}

std::string Printable(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  return out;
}

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[40];
  return std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm) > 0 ? buf : "";
}

}  // namespace

// One write a line, so that nodes sharing a file never mix their lines. A
// FIFO whose reader went away loses the line: SIGPIPE is held back for the
// write and taken back after it, so it ends neither the door nor its hook's
// supervisor.
void AppendLogEntry(int fd, std::string_view entry) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  host::WriteAll(fd, entry);
  const timespec no_wait{0, 0};
  while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

int OpenLogFile(const std::string& path, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return -1;
  };
  const int fd =
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0640);
  if (fd < 0 && errno == ELOOP) return fail("a link, which a log is never written through");
  if (fd < 0 && errno == ENXIO) return fail("a FIFO that no process reads");
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    close(fd);
    return fail("neither a regular file nor a FIFO");
  }
  return fd;
}

bool DoorLog::Open(const std::string& target, std::string* error) {
  LogState& s = State();
  if (target.empty()) return true;
  s.chosen = true;
  if (target == "syslog") {
    s.sink = Sink::kSyslog;
    OpenSyslog();
    return true;
  }
  std::string why;
  const int fd = OpenLogFile(target, &why);
  if (fd < 0) {
    if (error != nullptr) *error = "cannot open the log " + target + ": " + why;
    s.chosen = false;
    return false;
  }
  if (s.fd >= 0) close(s.fd);
  s.fd = fd;
  s.path = target;
  s.sink = Sink::kFile;
  return true;
}

void DoorLog::SetCallerLine(int in_fd, int out_fd) {
  LogState& s = State();
  if (s.chosen || s.sink != Sink::kStderr) return;
  if (SameTerminal(STDERR_FILENO, in_fd) || SameTerminal(STDERR_FILENO, out_fd)) {
    s.sink = Sink::kSyslog;
    OpenSyslog();
  }
}

void DoorLog::SetNode(int node) {
  State().node = node;
}

void DoorLog::Line(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  const LogState& s = State();
  std::string event = s.node >= 0 ? "node " + std::to_string(s.node) + ": " : "";
  event += Printable(buf);
  switch (s.sink) {
    case Sink::kStderr:
      AppendLogEntry(STDERR_FILENO, "qmdoor: " + event + "\n");
      break;
    case Sink::kSyslog:
      syslog(LOG_INFO, "%s", event.c_str());
      break;
    case Sink::kFile:
      AppendLogEntry(s.fd,
                     LocalTime() + " qmdoor[" + std::to_string(getpid()) + "] " + event + "\n");
      break;
  }
}

std::string DoorLog::Destination() {
  const LogState& s = State();
  return s.sink == Sink::kStderr ? "stderr" : s.sink == Sink::kSyslog ? "syslog" : s.path;
}

}  // namespace door
