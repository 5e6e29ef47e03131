// A stand-in for a BBS that runs its doors in a pseudo-terminal, as BBSes
// built on runtimes that cannot pass a socket to a child do, for testing
// qmdoor behind one with a real telnet client.
//
//   qm_pty_bbs --door QMDOOR --work DIR [--io stdio|socket] [--encoding cp437|utf8]
//              [--idle-logout SECONDS] [--max-seconds S] [--board NAME]
//              [-- door arguments]
//
// Listens on 127.0.0.1 and prints the port. For the one caller it speaks
// telnet (echo and suppress-go-ahead by the BBS, binary both ways), writes
// DIR/node1/DOOR32.SYS with comm type 2 (telnet) and handle -1 (and the board
// NAME on line 4, "Stand-in PTY BBS 1.0" by default), and runs the
// door in an 80x25 pseudo-terminal with the door arguments, in which
// {dropFilePath}, {node} and {srvPort} are replaced.
//   stdio:  the pseudo-terminal is the caller's line (the door's standard
//           error included).
//   socket: the BBS listens on a temporary loopback port ({srvPort}) for the
//           door to connect to, and that connection is the caller's line;
//           what the door writes to the pseudo-terminal goes to
//           DIR/node1/pty.out, not to the caller.
// The door's output is converted for the caller as a transcoding BBS does:
//   cp437:  every byte becomes its glyph in UTF-8, except the control range
//           (below 0x20, and 0x7F), which is passed on as controls;
//   utf8:   each read is decoded on its own, and a character cut between two
//           reads becomes U+FFFD (counted in DIR/node1/replacements).
// The caller's bytes go to the door as they came. Everything sent to the
// caller is kept in DIR/node1/caller.out. A caller who types nothing for
// --idle-logout seconds is logged off: the door gets SIGHUP and the line is
// closed. When the door ends the BBS at once draws its own menu ("Stand-in
// BBS doors menu"), prints "node 1 exit CODE", and hangs up a second later.
#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/disk_files.h"
#include "pc/cp437.h"
#include "tool_args.h"

namespace {

using Clock = std::chrono::steady_clock;
using qmtest::Arg;

int Listen(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("listen");
    std::exit(1);
  }
  port = ntohs(addr.sin_port);
  return fd;
}

int AcceptWithin(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void Replace(std::string& s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// A transcoding BBS's view of the door's output, one read at a time.
class Transcoder {
 public:
  explicit Transcoder(bool utf8) : utf8_(utf8) {}
  std::string operator()(const char* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n;) {
      const auto b = static_cast<uint8_t>(data[i]);
      if (!utf8_) {
        if (b < 0x20 || b == 0x7F) {
          out += static_cast<char>(b);
        } else {
          pc::AppendUtf8(out, pc::kCp437ToUnicode[b]);
        }
        ++i;
        continue;
      }
      const std::size_t len = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
      bool whole = len > 0 && i + len <= n;
      for (std::size_t k = 1; whole && k < len; ++k) {
        whole = (static_cast<uint8_t>(data[i + k]) & 0xC0) == 0x80;
      }
      if (whole) {
        out.append(data + i, len);
        i += len;
      } else {
        out += "\xEF\xBF\xBD";
        ++replacements;
        ++i;
        while (i < n && (static_cast<uint8_t>(data[i]) & 0xC0) == 0x80) ++i;
      }
    }
    return out;
  }
  long replacements = 0;

 private:
  bool utf8_;
};

struct Caller {
  int fd = -1;
  telnet_t* telnet = nullptr;
  std::string typed;  // for the door
  Clock::time_point last_key = Clock::now();
  bool gone = false;
};

void OnTelnet(telnet_t*, telnet_event_t* ev, void* user) {
  auto* c = static_cast<Caller*>(user);
  if (ev->type == TELNET_EV_DATA && ev->data.size > 0) {
    c->typed.append(ev->data.buffer, ev->data.size);
    c->last_key = Clock::now();
  } else if (ev->type == TELNET_EV_SEND) {
    const char* p = ev->data.buffer;
    std::size_t left = ev->data.size;
    while (left > 0 && !c->gone) {
      const ssize_t n = send(c->fd, p, left, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        c->gone = true;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto [args, door_args] = qmtest::SplitToolArgs(argc, argv);
  const std::string door = Arg(args, "--door", "");
  const std::string dir = Arg(args, "--work", "") + "/node1";
  const bool socket_io = Arg(args, "--io", "stdio") == "socket";
  Transcoder transcode(Arg(args, "--encoding", "cp437") == "utf8");
  const double idle_logout = std::atof(Arg(args, "--idle-logout", "0").c_str());
  const auto give_up =
      Clock::now() + std::chrono::seconds(std::atoi(Arg(args, "--max-seconds", "120").c_str()));
  signal(SIGPIPE, SIG_IGN);

  int port = 0;
  const int listener = Listen(port);
  std::printf("%d\n", port);
  std::fflush(stdout);
  Caller caller;
  while ((caller.fd = AcceptWithin(listener, 1000)) < 0) {
    if (Clock::now() > give_up) return 1;
  }
  static const telnet_telopt_t kOptions[] = {{TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
                                             {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                             {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                             {-1, 0, 0}};
  caller.telnet = telnet_init(kOptions, OnTelnet, 0, &caller);
  telnet_negotiate(caller.telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(caller.telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(caller.telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(caller.telnet, TELNET_DO, TELNET_TELOPT_BINARY);

  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/DOOR32.SYS", std::ios::binary)
      << "2\r\n-1\r\n115200\r\n"
      << Arg(args, "--board", "Stand-in PTY BBS 1.0")
      << "\r\n1\r\nReal Name\r\nCaller One\r\n20\r\n60\r\n1\r\n1\r\n";
  int srv_port = 0;
  const int door_listener = socket_io ? Listen(srv_port) : -1;
  std::vector<std::string> argv_s = {door};
  for (std::string a : door_args) {
    Replace(a, "{dropFilePath}", dir + "/DOOR32.SYS");
    Replace(a, "{node}", "1");
    Replace(a, "{srvPort}", std::to_string(srv_port));
    argv_s.push_back(a);
  }
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int pty = -1;
  const pid_t pid = forkpty(&pty, nullptr, nullptr, &ws);
  if (pid == 0) {
    std::vector<char*> cargv;
    for (auto& a : argv_s) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    execv(door.c_str(), cargv.data());
    _exit(127);
  }
  fcntl(pty, F_SETFL, fcntl(pty, F_GETFL) | O_NONBLOCK);
  std::ofstream caller_out(dir + "/caller.out", std::ios::binary);
  std::ofstream pty_out(dir + "/pty.out", std::ios::binary);
  int door_line = socket_io ? -1 : pty;
  int status = 0;
  bool exited = false, hung_up = false;
  char buf[65536];  // what the BBS's runtime reads at a time
  auto to_caller = [&](const std::string& bytes) {
    caller_out << bytes << std::flush;
    telnet_send(caller.telnet, bytes.data(), bytes.size());
  };
  while (!exited) {
    if (Clock::now() > give_up) {
      kill(pid, SIGKILL);
      std::fprintf(stderr, "qm_pty_bbs: gave up waiting for the door\n");
      return 1;
    }
    if (idle_logout > 0 && !caller.gone &&
        Clock::now() - caller.last_key > std::chrono::duration<double>(idle_logout)) {
      shutdown(caller.fd, SHUT_RDWR);
      caller.gone = true;
    }
    if (caller.gone && !hung_up) {
      hung_up = true;
      kill(pid, SIGHUP);
    }
    pollfd fds[4] = {{caller.fd, static_cast<short>(caller.gone ? 0 : POLLIN), 0},
                     {pty, POLLIN, 0},
                     {door_line, POLLIN, 0},
                     {door_line < 0 ? door_listener : -1, POLLIN, 0}};
    if (door_line == pty) fds[2].fd = -1;
    poll(fds, 4, 20);
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = recv(caller.fd, buf, sizeof buf, 0);
      if (n <= 0) {
        caller.gone = true;
      } else {
        telnet_recv(caller.telnet, buf, static_cast<std::size_t>(n));
      }
    }
    if (fds[3].revents & POLLIN) door_line = accept4(door_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (!caller.typed.empty() && door_line >= 0) {
      host::WriteAll(door_line, caller.typed);
      caller.typed.clear();
    }
    for (int k : {1, 2}) {
      if ((fds[k].revents & POLLIN) == 0) continue;
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) continue;
      if (fds[k].fd == door_line && !caller.gone) {
        to_caller(transcode(buf, static_cast<std::size_t>(n)));
      } else if (fds[k].fd != door_line) {
        pty_out.write(buf, n).flush();
      }
    }
    exited = waitpid(pid, &status, WNOHANG) == pid;
  }
  // What the door wrote just before it ended.
  for (ssize_t n; door_line >= 0 && (n = read(door_line, buf, sizeof buf)) > 0;) {
    if (!caller.gone) to_caller(transcode(buf, static_cast<std::size_t>(n)));
  }
  for (ssize_t n; socket_io && (n = read(pty, buf, sizeof buf)) > 0;) pty_out.write(buf, n);
  if (!caller.gone) to_caller("\x1b[0m\x1b[2J\x1b[HStand-in BBS doors menu\r\n");
  std::ofstream(dir + "/replacements") << transcode.replacements << "\n";
  std::printf("node 1 exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  telnet_free(caller.telnet);
  close(caller.fd);
  return 0;
}
