// A small BBS and its callers, for testing qmdoor over loopback telnet.
//
//   door_harness bbs --door QMDOOR --work DIR --callers N [--aliases FILE]
//                    [--minutes M] [--user-number U] [--max-seconds S]
//                    [-- door options]
//     listens on 127.0.0.1, prints the port, and for each of N connections
//     writes DIR/nodeK/DOOR32.SYS and starts the door on the socket, as a BBS
//     does; prints "node K exit CODE" as each door ends, and ends after the last.
//   door_harness call --port P --keys KEYS [--out FILE] [--hangup-after MS]
//                     [--ttype NAME] [--reset yes]
//     connects, answers telnet as a client would, types KEYS (\r \n \e \xHH,
//     and {N} for a pause of N ms), and keeps what the door sent until the BBS
//     closes the line (or until the hang-up, a reset with --reset yes).
#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tool_args.h"

namespace {

using Clock = std::chrono::steady_clock;
using qmtest::Arg;

int Bbs(std::vector<std::string> args, std::vector<std::string> door_args) {
  const std::string door = Arg(args, "--door", "");
  const std::string work = Arg(args, "--work", "");
  const int callers = std::atoi(Arg(args, "--callers", "1").c_str());
  const std::string minutes = Arg(args, "--minutes", "60");
  const std::string user_number = Arg(args, "--user-number", "");
  std::vector<std::string> aliases;
  if (const std::string f = Arg(args, "--aliases", ""); !f.empty()) {
    std::ifstream in(f, std::ios::binary);
    for (std::string line; std::getline(in, line);) aliases.push_back(line);
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("listen");
    return 1;
  }
  std::printf("%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  std::map<pid_t, std::pair<int, int>> running;  // pid -> node, socket
  int accepted = 0;
  // A test that went wrong must not leave a BBS behind.
  const auto give_up =
      Clock::now() + std::chrono::seconds(std::atoi(Arg(args, "--max-seconds", "180").c_str()));
  while (accepted < callers || !running.empty()) {
    if (Clock::now() > give_up) {
      for (const auto& [pid, node_socket] : running) kill(pid, SIGHUP);
      std::fprintf(stderr, "door_harness: gave up waiting for the callers\n");
      return 1;
    }
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
      const auto it = running.find(pid);
      if (it == running.end()) continue;
      close(it->second.second);  // the BBS hangs up once the door is done
      std::printf("node %d exit %d\n", it->second.first,
                  WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      std::fflush(stdout);
      running.erase(it);
    }
    if (accepted == callers) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    const int node = ++accepted;
    const std::string dir = work + "/node" + std::to_string(node);
    mkdir(dir.c_str(), 0755);
    const std::string alias = node <= static_cast<int>(aliases.size())
                                  ? aliases[static_cast<std::size_t>(node - 1)]
                                  : "Caller " + std::to_string(node);
    {
      std::ofstream drop(dir + "/DOOR32.SYS", std::ios::binary);
      drop << "2\r\n"
           << s << "\r\n115200\r\nStand-in BBS 1.0\r\n"
           << (user_number.empty() ? std::to_string(node) : user_number) << "\r\nReal Name " << node
           << "\r\n"
           << alias << "\r\n20\r\n"
           << minutes << "\r\n1\r\n"
           << node << "\r\n";
    }
    const pid_t pid = fork();
    if (pid == 0) {
      fcntl(s, F_SETFD, 0);  // the door inherits the caller's socket
      const int log = open((dir + "/door.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(log, 2);  // the door logs to standard error (--log -)
      std::vector<std::string> argv_s = {door, "-d", dir + "/DOOR32.SYS", "--log", "-"};
      argv_s.insert(argv_s.end(), door_args.begin(), door_args.end());
      std::vector<char*> argv;
      for (auto& a : argv_s) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(door.c_str(), argv.data());
      _exit(127);
    }
    running[pid] = {node, s};
  }
  return 0;
}

std::string Unescape(const std::string& s, std::vector<std::pair<std::string, int>>& steps) {
  std::string cur;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') {
      const std::size_t end = s.find('}', i);
      steps.push_back({cur, std::atoi(s.substr(i + 1, end - i - 1).c_str())});
      cur.clear();
      i = end;
    } else if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      if (c == 'r')
        cur += '\r';
      else if (c == 'n')
        cur += '\n';
      else if (c == 'e')
        cur += '\x1b';
      else if (c == '0')
        cur += '\0';
      else if (c == 'x') {
        cur += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else
        cur += c;
    } else {
      cur += s[i];
    }
  }
  steps.push_back({cur, 0});
  return {};
}

struct Client {
  int fd;
  std::string ttype;
  std::string received;
};

void OnClientEvent(telnet_t* t, telnet_event_t* ev, void* user) {
  auto* c = static_cast<Client*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA:
      c->received.append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND: {
      const char* p = ev->data.buffer;
      std::size_t left = ev->data.size;
      while (left > 0) {
        const ssize_t n = send(c->fd, p, left, MSG_NOSIGNAL);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      break;
    }
    case TELNET_EV_TTYPE:
      if (ev->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(t, c->ttype.c_str());
      break;
    default:
      break;
  }
}

int Call(std::vector<std::string> args) {
  const int port = std::atoi(Arg(args, "--port", "0").c_str());
  const std::string out_file = Arg(args, "--out", "");
  const int hangup_after = std::atoi(Arg(args, "--hangup-after", "-1").c_str());
  std::vector<std::pair<std::string, int>> steps;
  Unescape(Arg(args, "--keys", ""), steps);
  Client c{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), Arg(args, "--ttype", "ANSI"), {}};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The BBS may still be starting: try for five seconds.
  for (int tries = 0; connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
       ++tries) {
    if (errno != ECONNREFUSED || tries == 250) {
      std::perror("connect");
      return 1;
    }
    close(c.fd);
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  static const telnet_telopt_t kClient[] = {{TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                            {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                            {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                            {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
                                            {-1, 0, 0}};
  telnet_t* t = telnet_init(kClient, OnClientEvent, 0, &c);
  const auto start = Clock::now();
  std::size_t step = 0;
  // A caller types once the door has shown something: what comes before its
  // first screen is dropped.
  std::optional<Clock::time_point> next_step_at;
  for (;;) {
    const auto now = Clock::now();
    if (hangup_after >= 0 && now - start >= std::chrono::milliseconds(hangup_after)) break;
    if (!next_step_at && !c.received.empty()) next_step_at = now + std::chrono::milliseconds(300);
    if (step < steps.size() && next_step_at && now >= *next_step_at) {
      telnet_send(t, steps[step].first.data(), steps[step].first.size());
      next_step_at = now + std::chrono::milliseconds(steps[step].second);
      ++step;
    }
    pollfd p{c.fd, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[8192];
      const ssize_t n = recv(c.fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      telnet_recv(t, buf, static_cast<std::size_t>(n));
    }
  }
  telnet_free(t);
  if (Arg(args, "--reset", "") == "yes") {
    const linger abort_on_close{1, 0};  // close sends a reset instead of a goodbye
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  }
  close(c.fd);
  if (!out_file.empty()) std::ofstream(out_file, std::ios::binary) << c.received;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto [args, door_args] = qmtest::SplitToolArgs(argc, argv);
  if (!args.empty() && args[0] == "bbs") return Bbs(args, door_args);
  if (!args.empty() && args[0] == "call") return Call(args);
  std::fprintf(stderr, "usage: door_harness bbs|call ...\n");
  return 2;
}
