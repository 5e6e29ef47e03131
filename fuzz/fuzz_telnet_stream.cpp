// The door's telnet link on whatever a caller sends, in pieces the input
// chooses, on a real socket pair: the link must keep to its bounds (no more
// of the caller's bytes than came in, for no compression is ever inflated),
// answer without flooding, and, when the line is still up, carry plain keys
// again once any sub-negotiation is ended.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DQM_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_telnet_stream
//   ./build-fuzz/fuzz/fuzz_telnet_stream
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/link.h"

namespace {

class Line {
 public:
  Line() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) std::abort();
  }
  ~Line() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int door() const { return fds_[0]; }
  // The caller's bytes to the door, and what the door took of them.
  std::string Pass(door::DoorLink& link, std::string_view bytes) {
    std::string data;
    if (write(fds_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
    link.Receive(data);
    char sink[65536];
    while (recv(fds_[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    return data;
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Line line;
  door::DoorLink link(line.door(), line.door(), true);
  link.Begin();
  std::size_t in = 0, out = 0;
  // The first byte of each piece gives its length (1..64).
  for (std::size_t at = 0; at < input.size() && !link.HungUp();) {
    const auto control = static_cast<uint8_t>(input[at++]);
    const std::size_t n = std::min<std::size_t>(1 + (control & 63), input.size() - at);
    out += line.Pass(link, input.substr(at, n)).size();
    in += n;
    at += n;
    if (out > in) std::abort();
    if (link.Backlog() > door::DoorLink::kMaxQueued) std::abort();
  }
  if (link.HungUp()) return 0;
  // Out of a sub-negotiation, and out of an IAC or an option's negotiation.
  line.Pass(link, "\xff\xf0\xff\xf0\xff\xf0");
  if (link.HungUp()) return 0;
  const std::string keys = line.Pass(link, "keys");
  if (!link.HungUp() && keys != "keys") std::abort();
  return 0;
}
