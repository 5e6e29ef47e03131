#pragma once
// The real qmdoor on one end of a socket pair, as a BBS hands a caller over
// (descriptor 3, --socket 3), with the caller's end left to the benchmark.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qmbench {

struct DoorCall {
  pid_t pid = -1;
  int caller_fd = -1;
};

// `args` follow the binary's name; the door's own standard streams are /dev/null.
inline DoorCall StartDoorCall(std::vector<std::string> args) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
  args.insert(args.begin(), QM_DOOR_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (fds[0] == 3) {
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(fds[0], 3);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[0]);
  return {pid, fds[1]};
}

}  // namespace qmbench
