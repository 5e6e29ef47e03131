/*
 * Sends one-line events to standard error, syslog or an appended file, as chosen by the last Open.
 * The choice sits in one process-wide LogState, which Line reads on each call; before the first
 * Open, and after one that failed, lines go to standard error. Line formats and cleans the text,
 * then gives it to syslog or to AppendLogEntry, which writes for the other two sinks. OpenLogFile
 * and AppendLogEntry use none of that state.
 */
#include "door/log.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
  // Owned by the log and closed when a later Open has another file to put in its place.
  int fd = -1;
  std::string path;
  int node = -1;
  bool named = true;  // "qmdoor: " before a line on standard error
};

LogState& State() {
  static LogState state;
  return state;
}

void OpenSyslog() {
  // No LOG_CONS: a line that syslog cannot take must not land on a console.
  openlog("qmdoor", LOG_PID, LOG_USER);
}

// Bytes from 0x80 up pass, so UTF-8 text survives, while "a\nb" becomes "a?b" and stays one line.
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
  // A SIGPIPE from the write is still pending here, and restoring the mask first would deliver it.
  // The zero timeout ends the loop at once when none is left.
  while (sigtimedwait(&pipe_only, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

int OpenLogFile(const std::string& path, std::string* error, unsigned mode) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return -1;
  };
  // O_NONBLOCK makes a FIFO without a reader fail with ENXIO instead of waiting for one;
  // O_NOFOLLOW makes a link at the end of the path fail with ELOOP.
  const int fd = open(
      path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
      static_cast<mode_t>(mode));
  if (fd < 0 && errno == ELOOP) return fail("a link, which a log is never written through");
  if (fd < 0 && errno == ENXIO) return fail("a FIFO that no process reads");
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  // Asked of the open descriptor, not of the path, so the file checked is the one written to.
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    close(fd);
    return fail("neither a regular file nor a FIFO");
  }
  return fd;
}

bool DoorLog::SyslogListens(const char* socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path that exactly fills sun_path is refused too: strcpy needs room for the NUL.
  if (std::strlen(socket_path) >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, socket_path);
  // The listener may have bound either type, and connect fails when the types differ.
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
  }
  return false;
}

bool DoorLog::Open(const std::string& target, const std::string& answer_dir, unsigned file_mode,
                   std::string* error) {
  LogState& s = State();
  s.sink = Sink::kStderr;
  if (target == "-") return true;
  if (target == "syslog" || (target.empty() && SyslogListens())) {
    s.sink = Sink::kSyslog;
    OpenSyslog();
    return true;
  }
  const std::string path = target.empty() ? answer_dir + "/" + kDefaultFileName : target;
  std::string why;
  const int fd = OpenLogFile(path, &why, file_mode);
  if (fd < 0) {
    if (error != nullptr) *error = "cannot open the log " + path + ": " + why;
    return false;
  }
  // The old file is closed only once the new one is open.
  if (s.fd >= 0) close(s.fd);
  s.fd = fd;
  s.path = path;
  s.sink = Sink::kFile;
  return true;
}

void DoorLog::SetNode(int node) {
  State().node = node;
}

void DoorLog::NameLinesOnStderr(bool named) {
  State().named = named;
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
      AppendLogEntry(STDERR_FILENO, (s.named ? "qmdoor: " : "") + event + "\n");
      break;
    case Sink::kSyslog:
      // The event goes in as an argument, so a percent sign in it is not read as a format.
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
