#pragma once
// Connect-back: a BBS that cannot hand its socket to a door listens on a
// temporary local port instead, names it on the door's command line, and the
// door opens the connection to the caller itself.
#include <cstdint>
#include <string>

namespace door {

struct ConnectBackResult {
  int fd = -1;            // the connected socket; -1 on failure
  bool loopback = false;  // the address was this machine's own
  std::string address;    // as connected, for the log
};

// HOST:PORT ("127.0.0.1:4567", "localhost:4567", "[::1]:4567"), tried for at
// most timeout_ms. On failure fd is -1 and error says why.
ConnectBackResult ConnectBack(const std::string& host_port, int timeout_ms, std::string* error);

}  // namespace door
