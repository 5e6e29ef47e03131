#include "door/link.h"

#include <fcntl.h>
#include <libtelnet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "host/clock.h"

namespace door {
namespace {

// What the door agrees to when the client asks; libtelnet refuses the rest.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A plain descriptor is made non-blocking for the run; a socket is read and
// written per call without waiting, so the BBS's own descriptor is untouched.
// Flags belong to the open file description, which standard input and output
// share on a pseudo-terminal: both are read before either is changed, so that
// what is put back is what the BBS gave.
void MakeNonBlocking(int fd, int flags) {
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The BBS gets its line back as it was even when the door dies of a fatal
// signal: the flags and the terminal's modes are put back, the closing bytes sent.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
struct sigaction g_old_fatal[std::size(kFatalSignals)];
SavedLine g_line;
bool g_catching = false;
char g_closing[64];
std::size_t g_closing_length = 0;

void PutLineBack(const SavedLine& line, int tty_when) {
  if (line.tty) tcsetattr(line.in_fd, tty_when, &line.modes);
  if (line.out_flags >= 0) fcntl(line.out_fd, F_SETFL, line.out_flags);
  if (line.in_flags >= 0) fcntl(line.in_fd, F_SETFL, line.in_flags);
}

void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  if (g_catching) {
    if (g_line.tty) {
      [[maybe_unused]] const ssize_t r = write(g_line.out_fd, g_closing, g_closing_length);
    }
    PutLineBack(g_line, TCSAFLUSH);
  }
  signal(sig, SIG_DFL);
  errno = saved_errno;
  raise(sig);
}

void CatchFatalSignals(const SavedLine& line) {
  g_line = line;
  g_catching = true;
  struct sigaction sa {};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &sa, &g_old_fatal[i]);
  }
}

void DropFatalSignals() {
  g_catching = false;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
  }
}

bool IsHangUpError(int err) {
  return err == ECONNRESET || err == EPIPE || err == EIO || err == ENOTCONN || err == ETIMEDOUT ||
         err == EBADF;
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::size_t WholeCharacterPiece(std::string_view bytes, std::size_t max) {
  if (bytes.size() <= max) return bytes.size();
  // A UTF-8 character has at most three continuation bytes; more in a row is
  // not UTF-8 (CP437 box drawing), cut anywhere.
  for (std::size_t n = max; n > 0 && n + 3 >= max; --n) {
    if (!IsContinuationByte(bytes[n])) return n;
  }
  return max;
}

DoorLink::DoorLink(int in_fd, int out_fd, bool telnet) : in_fd_(in_fd), out_fd_(out_fd) {
  in_socket_ = IsSocket(in_fd_);
  out_socket_ = IsSocket(out_fd_);
  out_tty_ = !out_socket_ && isatty(out_fd_);
  SavedLine& line = saved_;
  line.in_fd = in_fd_;
  line.out_fd = out_fd_;
  if (!in_socket_) line.in_flags = fcntl(in_fd_, F_GETFL);
  if (!out_socket_ && out_fd_ != in_fd_) line.out_flags = fcntl(out_fd_, F_GETFL);
  MakeNonBlocking(in_fd_, line.in_flags);
  MakeNonBlocking(out_fd_, line.out_flags);
  // A caller on a terminal line: every byte as it comes, no echo, no signals.
  if (!in_socket_ && isatty(in_fd_) && tcgetattr(in_fd_, &line.modes) == 0) {
    termios raw = line.modes;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    line.tty = tcsetattr(in_fd_, TCSANOW, &raw) == 0;
  }
  if (line.tty || line.in_flags >= 0 || line.out_flags >= 0) CatchFatalSignals(line);
  if (telnet) {
    telnet_ = telnet_init(kTelnetOptions, &DoorLink::OnEvent, 0, this);
  } else {
    terminal_type_settled_ = true;
  }
}

DoorLink::~DoorLink() {
  DropFatalSignals();
  if (telnet_ != nullptr) telnet_free(telnet_);
  PutLineBack(saved_, TCSADRAIN);
}

void DoorLink::SetClosingBytes(std::string_view bytes) {
  g_closing_length = 0;
  if (bytes.size() > sizeof g_closing) return;
  bytes.copy(g_closing, bytes.size());
  g_closing_length = bytes.size();
}

void DoorLink::Begin() {
  if (telnet_ == nullptr) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
  // Said outright, so a client that starts in line mode leaves it.
  out_ += "\xff\xfe\x22";
  Flush();
}

void DoorLink::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<DoorLink*>(self)->Event(*event);
}

void DoorLink::Event(telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (receiving_ != nullptr && !skipping_sub_ && !hung_up_) {
        receiving_->append(event.data.buffer, event.data.size);
      }
      break;
    case TELNET_EV_SEND:
      out_.append(event.data.buffer, event.data.size);
      CheckQueue();
      break;
    case TELNET_EV_IAC:
      if (event.iac.cmd == TELNET_SE) skipping_sub_ = false;
      break;
    case TELNET_EV_WARNING:
      // libtelnet gives up on an overlong sub-negotiation and reads the rest
      // of it as data. Its message is all a warning carries: libtelnet 0.21
      // leaves the error code of a warning unset.
      if (event.error.msg != nullptr && std::strstr(event.error.msg, "size limit") != nullptr) {
        skipping_sub_ = true;
      }
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) terminal_type_settled_ = true;
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS && event.ttype.name != nullptr) {
        terminal_type_ = event.ttype.name;
        terminal_type_settled_ = true;
      }
      break;
    case TELNET_EV_ERROR:
      hung_up_ = true;
      break;
    case TELNET_EV_COMPRESS:
      // libtelnet inflates whatever follows a client's start of compression,
      // although the door never agreed to it: ten kilobytes would become ten
      // megabytes of keys. No client the door talks to does that unasked.
      if (event.compress.state != 0) hung_up_ = true;
      break;
    default:
      break;
  }
}

bool DoorLink::Receive(std::string& data) {
  if (hung_up_) return false;
  char buf[4096];
  for (std::size_t taken = 0; taken < kMaxReceive;) {
    const ssize_t n =
        in_socket_ ? recv(in_fd_, buf, sizeof buf, MSG_DONTWAIT) : read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      if (telnet_ != nullptr) {
        receiving_ = &data;
        telnet_recv(telnet_, buf, static_cast<std::size_t>(n));
        receiving_ = nullptr;
        if (hung_up_) break;
      } else {
        data.append(buf, static_cast<std::size_t>(n));
      }
      if (static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n == 0) {
      hung_up_ = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      hung_up_ = true;
    }
    break;
  }
  Flush();  // negotiation answers
  return !hung_up_;
}

void DoorLink::Send(std::string_view bytes) {
  if (hung_up_ || bytes.empty()) return;
  if (telnet_ != nullptr) {
    telnet_send(telnet_, bytes.data(), bytes.size());
  } else {
    out_.append(bytes);
    CheckQueue();
  }
  Flush();
}

void DoorLink::CheckQueue() {
  if (out_.size() > kMaxQueued) {
    hung_up_ = true;
    out_.clear();
  }
}

void DoorLink::Flush() {
  if (out_tty_ && !out_.empty() && host::MonotonicNs() < next_piece_ns_) return;
  std::size_t done = 0;
  while (done < out_.size() && !hung_up_) {
    const char* p = out_.data() + done;
    const std::size_t left = WholeCharacterPiece(std::string_view(out_).substr(done), kMaxWrite);
    const ssize_t n =
        out_socket_ ? send(out_fd_, p, left, MSG_DONTWAIT | MSG_NOSIGNAL) : write(out_fd_, p, left);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      // On a terminal line the next piece waits for the reader: the door's
      // loop comes back for it once PieceWaitNs has passed.
      if (out_tty_ && done < out_.size()) {
        next_piece_ns_ = host::MonotonicNs() + kReaderPauseNs;
        break;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && IsHangUpError(errno)) hung_up_ = true;
    break;
  }
  if (hung_up_) {
    out_.clear();
  } else {
    out_.erase(0, done);
  }
}

int64_t DoorLink::PieceWaitNs() const {
  if (!out_tty_ || out_.empty() || hung_up_) return 0;
  return std::max<int64_t>(0, next_piece_ns_ - host::MonotonicNs());
}

std::size_t DoorLink::Backlog() const {
  int queued = 0;
  if (ioctl(out_fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  return out_.size() + static_cast<std::size_t>(queued);
}

}  // namespace door
