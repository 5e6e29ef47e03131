#include "door/answer_hook.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "door/backend.h"
#include "door/link.h"
#include "door/log.h"
#include "host/clock.h"

extern char** environ;

namespace door {
namespace {

constexpr std::size_t kLogLines = 5;
constexpr std::size_t kLogLineBytes = 200;
constexpr int kPollTickMs = 100;  // only where the kernel has no pidfd
// Rounds of killing what came back to the supervisor at a time limit: each
// takes one more generation of a tree that forks as it dies.
constexpr int kKillRounds = 100;

constexpr const char* kOwnVariables[] = {
    "QM_ANSWER_FILE=",   "QM_ANSWER_FORM=",   "QM_ANSWER_STATUS=", "QM_ANSWER_REASON=",
    "QM_CALLER_HANDLE=", "QM_CALLER_NUMBER=", "QM_CALLER_DIR=",    "QM_NODE="};

std::string Absolute(std::string path) {
  if (path.starts_with("/")) return path;
  while (path.starts_with("./")) path.erase(0, 2);
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// Like a shell's lookup of a command name, once, when the door starts.
std::string FindInPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return Absolute(name);
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = Absolute(dir + "/" + name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// What the log shows of bytes from a caller or a program: printable ASCII,
// everything else as \xHH.
std::string Escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}

// A value as the program gets it: whole up to kMaxHookValueBytes, else cut
// there (before a UTF-8 character, not inside one).
std::string Capped(std::string_view value) {
  return std::string(value.substr(0, WholeCharacterPiece(value, kMaxHookValueBytes)));
}

// What the log says of values the program got cut.
std::string CutNotes(const HookCaller& caller, const HookFile& file) {
  std::string notes;
  const std::pair<const char*, std::string_view> values[] = {{"QM_CALLER_HANDLE", caller.handle},
                                                             {"QM_ANSWER_REASON", file.reason}};
  for (const auto& [name, value] : values) {
    if (value.size() <= kMaxHookValueBytes) continue;
    notes += "; " + std::string(name) + " cut to " + std::to_string(Capped(value).size()) + " of " +
             std::to_string(value.size()) + " bytes";
  }
  return notes;
}

std::vector<std::string> Environment(const HookCaller& caller, const HookFile& file) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry = *e;
    bool ours = false;
    for (const char* name : kOwnVariables) ours = ours || entry.starts_with(name);
    if (!ours) env.emplace_back(entry);
  }
  env.push_back("QM_ANSWER_FILE=" + file.path);
  env.push_back("QM_ANSWER_FORM=" + file.form);
  env.push_back("QM_ANSWER_STATUS=" + file.status);
  env.push_back("QM_ANSWER_REASON=" + Capped(file.reason));
  env.push_back("QM_CALLER_HANDLE=" + Capped(caller.handle));
  env.push_back("QM_CALLER_NUMBER=" + std::to_string(caller.user_number));
  env.push_back("QM_CALLER_DIR=" + caller.dir);
  env.push_back("QM_NODE=" + std::to_string(caller.node));
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The first lines of what the program printed.
struct OutputHead {
  std::vector<std::string> lines{1};
  void Add(std::string_view bytes) {
    for (char c : bytes) {
      if (lines.size() > kLogLines) return;
      if (c == '\n') {
        lines.emplace_back();
      } else if (lines.back().size() < kLogLineBytes) {
        lines.back() += c;
      }
    }
  }
};

void ResetSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) std::signal(sig, SIG_DFL);
}

void CloseInherited() {
  if (syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
  const long max = std::min(sysconf(_SC_OPEN_MAX), 65536L);
  for (int fd = 3; fd < max; ++fd) close(fd);
}

[[noreturn]] void ExecProgram(const AnswerHook& hook, char** argv, char** envp, int out_fd) {
  setsid();
  const int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, 0);
  dup2(out_fd, 1);
  dup2(out_fd, 2);
  execve(hook.program.c_str(), argv, envp);
  const std::string why = "cannot run " + hook.program + ": " + std::strerror(errno) + "\n";
  (void)!write(1, why.data(), why.size());
  _exit(127);
}

struct Outcome {
  int status = 0;
  bool timed_out = false;
  std::string failure;  // the program could not be started
  OutputHead head;
  double seconds = 0;
};

void Drain(int fd, OutputHead& head) {
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    head.Add({buf, static_cast<std::size_t>(n)});
}

// The processes whose parent is parent, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    char stat[512];
    const std::string path = std::string("/proc/") + e->d_name + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // pid (name) state ppid ...: the name may hold anything, up to the last ')'.
    const char* end = std::strrchr(stat, ')');
    char state = 0;
    int ppid = 0;
    if (end != nullptr && std::sscanf(end + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      children.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
    }
  }
  closedir(proc);
  return children;
}

void KillTree(pid_t root) {
  for (pid_t child : ChildrenOf(root)) KillTree(child);
  kill(root, SIGKILL);
}

// Ends a program that outlasted its time with every process it started. The
// supervisor is their subreaper, so one that left the program's process group
// and its parent (setsid and a double fork, as a daemon does) still comes back
// to it as a child; the children it had before this run (left by an earlier
// program that ended by itself) are not this program's.
void EndProcessTree(pid_t child, int* status, const std::vector<pid_t>& earlier) {
  kill(-child, SIGKILL);
  KillTree(child);
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  for (int round = 0; round < kKillRounds; ++round) {
    std::vector<pid_t> left;
    for (pid_t pid : ChildrenOf(getpid())) {
      if (std::find(earlier.begin(), earlier.end(), pid) == earlier.end()) left.push_back(pid);
    }
    if (left.empty()) return;
    for (pid_t pid : left) KillTree(pid);
    for (pid_t pid : left) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

// Runs the program to its end or to the time limit, keeping its first lines.
Outcome RunOnce(const AnswerHook& hook, char** argv, char** envp) {
  Outcome o;
  const std::vector<pid_t> earlier = ChildrenOf(getpid());
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    o.failure = std::strerror(errno);
    return o;
  }
  const int64_t start = host::MonotonicNs();
  const pid_t child = fork();
  if (child == 0) ExecProgram(hook, argv, envp, pipe_fds[1]);
  close(pipe_fds[1]);
  if (child < 0) {
    o.failure = std::strerror(errno);
    close(pipe_fds[0]);
    return o;
  }
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool exited = false;
  bool output_open = true;
  while (!exited) {
    const int64_t left_ms = (start + hook.timeout_ns - host::MonotonicNs()) / 1'000'000;
    if (left_ms <= 0) break;
    pollfd fds[2] = {{output_open ? pipe_fds[0] : -1, POLLIN, 0}, {pidfd, POLLIN, 0}};
    const int wait_ms = pidfd >= 0 ? static_cast<int>(std::min<int64_t>(left_ms, INT_MAX))
                                   : static_cast<int>(std::min<int64_t>(left_ms, kPollTickMs));
    if (poll(fds, 2, wait_ms) < 0 && errno != EINTR) break;
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      char buf[4096];
      const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
      if (n > 0) o.head.Add({buf, static_cast<std::size_t>(n)});
      if (n == 0) output_open = false;
    }
    exited = waitpid(child, &o.status, WNOHANG) == child;
  }
  if (!exited) {
    o.timed_out = true;
    EndProcessTree(child, &o.status, earlier);
  }
  // What it printed before it ended; a descendant that keeps the pipe open
  // is not waited for.
  Drain(pipe_fds[0], o.head);
  close(pipe_fds[0]);
  if (pidfd >= 0) close(pidfd);
  o.seconds = static_cast<double>(host::MonotonicNs() - start) / 1e9;
  return o;
}

std::string LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm));
}

std::string Ending(const AnswerHook& hook, const Outcome& o) {
  char buf[160];
  if (!o.failure.empty()) return "could not be started: " + o.failure;
  if (o.timed_out) {
    std::snprintf(buf, sizeof buf, "did not end within %g s: killed with every process it started",
                  static_cast<double>(hook.timeout_ns) / 1e9);
  } else if (WIFSIGNALED(o.status)) {
    std::snprintf(buf, sizeof buf, "killed by signal %d after %.1f s", WTERMSIG(o.status),
                  o.seconds);
  } else {
    std::snprintf(buf, sizeof buf, "exit %d after %.1f s", WEXITSTATUS(o.status), o.seconds);
  }
  return buf;
}

std::string LogEntry(const AnswerHook& hook, const HookCaller& caller, const HookFile& file,
                     const std::string& when, const Outcome& o) {
  const std::string_view handle = caller.handle;
  const std::string shown =
      Escaped(handle.substr(0, kLogLineBytes)) + (handle.size() > kLogLineBytes ? "..." : "");
  std::string entry = when + " node " + std::to_string(caller.node) + ", caller " +
                      std::to_string(caller.user_number) + " \"" + shown + "\", " +
                      Escaped(file.path) + " (" + file.status + "): " + Escaped(hook.program) +
                      " " + Ending(hook, o) + CutNotes(caller, file) + "\n";
  std::vector<std::string> lines = o.head.lines;
  if (lines.back().empty()) lines.pop_back();
  for (std::size_t i = 0; i < lines.size() && i < kLogLines; ++i) {
    entry += "    | " + Escaped(lines[i]) + "\n";
  }
  return entry;
}

// One write per entry, so that the entries of nodes that finish together
// never interleave.
void AppendToLog(const std::string& path, const std::string& entry) {
  const int fd = OpenLogFile(path, nullptr);
  if (fd < 0) return;
  AppendLogEntry(fd, entry);
  close(fd);
}

[[noreturn]] void Supervise(const AnswerHook& hook, const HookCaller& caller,
                            const std::vector<HookFile>& files) {
  ResetSignals();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  CloseInherited();
  // The program starts in the caller's directory, where its files are.
  (void)!chdir(caller.dir.c_str());
  const int null_fd = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null_fd, fd);
  if (null_fd > 2) close(null_fd);
  for (const HookFile& file : files) {
    std::vector<std::string> argv_s = {hook.program, file.path};
    std::vector<std::string> env_s = Environment(caller, file);
    std::vector<char*> argv = Pointers(argv_s);
    std::vector<char*> envp = Pointers(env_s);
    const std::string when = LocalTimeNow();
    const Outcome o = RunOnce(hook, argv.data(), envp.data());
    AppendToLog(hook.log_path, LogEntry(hook, caller, file, when, o));
  }
  _exit(0);
}

}  // namespace

std::optional<AnswerHook> PrepareAnswerHook(const std::string& program, double timeout_seconds,
                                            const std::string& log_path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  AnswerHook hook;
  hook.program = FindInPath(program);
  struct stat st {};
  if (hook.program.empty() || stat(hook.program.c_str(), &st) != 0) {
    return fail("--on-answer " + Escaped(program) + ": no such program");
  }
  if (!S_ISREG(st.st_mode) || access(hook.program.c_str(), X_OK) != 0) {
    return fail("--on-answer " + Escaped(program) + ": not an executable file");
  }
  // A day at most, as every time of the door's: beyond it (or inf, nan) the
  // nanoseconds would not fit, and the deadline would come before the start.
  if (!(timeout_seconds > 0 && timeout_seconds * 1e9 <= static_cast<double>(kLongestTimeNs))) {
    return fail("--on-answer-timeout must be a number of seconds above 0 up to " +
                std::to_string(kLongestTimeNs / 1'000'000'000));
  }
  hook.timeout_ns = static_cast<int64_t>(timeout_seconds * 1e9);
  hook.log_path = Absolute(log_path);
  std::string why;
  const int fd = OpenLogFile(hook.log_path, &why);
  if (fd < 0) return fail("--on-answer-log " + Escaped(log_path) + ": " + why);
  close(fd);
  return hook;
}

bool StartAnswerHooks(const AnswerHook& hook, const HookCaller& caller,
                      const std::vector<HookFile>& files) {
  if (files.empty()) return true;
  // The door is single-threaded, so the supervisor may go on as an ordinary
  // process after fork. The middle process leaves at once: the supervisor is
  // nobody's child but init's, and the door has nothing to reap later.
  const pid_t middle = fork();
  if (middle < 0) return false;
  if (middle == 0) {
    setsid();
    const pid_t supervisor = fork();
    if (supervisor == 0) Supervise(hook, caller, files);
    _exit(supervisor < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace door
