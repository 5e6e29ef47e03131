#pragma once
// The real qmdoor on one end of a socket pair, as a BBS hands a caller over
// (descriptor 3, --socket 3), with the caller's end left to the benchmark.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/door_process.h"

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
  const pid_t pid = qmtest::StartDoor({args, nullptr, -1, fds[0]});
  close(fds[0]);
  return {pid, fds[1]};
}

}  // namespace qmbench
