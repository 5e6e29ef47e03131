#include "support/door_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmtest {
namespace {

std::vector<char*> Pointers(const std::vector<std::string>& words) {
  std::vector<char*> out;
  for (const std::string& w : words) out.push_back(const_cast<char*>(w.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

pid_t StartDoor(const DoorProcess& door) {
  // Everything the child needs is made before the fork: between fork and
  // exec a child of a threaded process may only make system calls.
  const std::vector<char*> argv = Pointers(door.argv);
  const std::vector<char*> envp = door.env != nullptr ? Pointers(*door.env) : std::vector<char*>{};
  const rlimit limit{door.file_size_limit, door.file_size_limit};
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(door.in_fd >= 0 ? door.in_fd : null, 0);
  dup2(door.out_fd >= 0 ? door.out_fd : null, 1);
  dup2(door.error_fd >= 0 ? door.error_fd : null, 2);
  if (door.socket_fd == 3) {
    fcntl(3, F_SETFD, 0);  // dup2 onto itself would leave it to close at exec
  } else if (door.socket_fd >= 0) {
    dup2(door.socket_fd, 3);
  }
  if (door.file_size_limit != RLIM_INFINITY) setrlimit(RLIMIT_FSIZE, &limit);
  if (door.umask) ::umask(*door.umask);
  if (door.env != nullptr) {
    execve(argv[0], argv.data(), envp.data());
  } else {
    execv(argv[0], argv.data());
  }
  _exit(127);
}

}  // namespace qmtest
