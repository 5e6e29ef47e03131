#pragma once
// The real qmdoor started as a BBS starts it: its standard input and output
// /dev/null (or the caller's line, for a BBS that runs its doors on a
// terminal or pipes), its error output where the caller wants it, and the
// caller's socket, when there is one, as descriptor 3 (the drop file's handle).
#include <sys/resource.h>
#include <sys/types.h>

#include <optional>

#include <string>
#include <vector>

namespace qmtest {

struct DoorProcess {
  std::vector<std::string> argv;                  // the binary first
  const std::vector<std::string>* env = nullptr;  // null: this process's
  int error_fd = -1;                              // its standard error; -1: /dev/null
  int socket_fd = -1;                             // made its descriptor 3; -1: none
  rlim_t file_size_limit = RLIM_INFINITY;
  int in_fd = -1;                 // its standard input; -1: /dev/null
  int out_fd = -1;                // its standard output; -1: /dev/null
  std::optional<mode_t> umask{};  // the BBS's umask; none: this process's
};

// The door's process id, or -1 when it could not be started. The descriptors
// given stay open here: the caller closes its copies.
pid_t StartDoor(const DoorProcess& door);

}  // namespace qmtest
