/*
 * Opens a TCP connection to a HOST:PORT text. ConnectBack splits the text, resolves the host and
 * tries the addresses in the resolver's order until one connects, then notes whether that address
 * is loopback and its numeric form. The socket is non-blocking only while it connects. Whoever
 * receives the result owns the descriptor and has to close it.
 */
#include "door/connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/numbers.h"

namespace door {
namespace {

bool SplitHostPort(const std::string& s, std::string& host, std::string& port) {
  // The last colon divides, so "[::1]:4567" gives "[::1]" and "4567"; the brackets come off below,
  // as the resolver takes the bare address.
  const auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == s.size()) return false;
  host = s.substr(0, colon);
  port = s.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return !host.empty() && cli::ParseInteger(port, 1, 65535, nullptr).has_value();
}

bool IsLoopback(const sockaddr* a) {
  if (a->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(a);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (a->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

std::string AddressText(const sockaddr* a, socklen_t len) {
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getnameinfo(a, len, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) !=
      0) {
    return "?";
  }
  std::string text;
  if (a->sa_family == AF_INET6) {
    text.append("[").append(host).append("]");
  } else {
    text.append(host);
  }
  return text.append(":").append(port);
}

// A connection that is refused fails at once; one to an address that never
// answers gives up after timeout_ms instead of the system's minutes.
int ConnectWithin(const addrinfo* ai, int timeout_ms, int& err) {
  const int fd =
      socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  int r = connect(fd, ai->ai_addr, ai->ai_addrlen);
  if (r != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    do {
      r = poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    socklen_t len = sizeof err;
    // Being writable only means that the attempt has ended; SO_ERROR tells how. It is stored in
    // err, where 0 means connected and also clears what an earlier address left there.
    if (r == 0) {
      err = ETIMEDOUT;
    } else if (r < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
      err = errno;
    }
    r = err == 0 ? 0 : -1;
  } else if (r != 0) {
    err = errno;
  }
  if (r != 0) {
    close(fd);
    return -1;
  }
  // Back to blocking mode, which the wait above needed to be off.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // keys echo at once
  return fd;
}

}  // namespace

ConnectBackResult ConnectBack(const std::string& host_port, int timeout_ms, std::string* error) {
  ConnectBackResult result;
  // Returns result as it stands; each use comes while fd is still -1.
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "--connect " + host_port + ": " + why;
    return result;
  };
  std::string host, port;
  if (!SplitHostPort(host_port, host, port)) return fail("not HOST:PORT");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (const int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &list); r != 0) {
    return fail(gai_strerror(r));
  }
  int err = 0;
  // A failed address just leads to the next one, so err ends up with the reason of the last one
  // tried.
  for (const addrinfo* ai = list; ai != nullptr && result.fd < 0; ai = ai->ai_next) {
    result.fd = ConnectWithin(ai, timeout_ms, err);
    if (result.fd >= 0) {
      result.loopback = IsLoopback(ai->ai_addr);
      result.address = AddressText(ai->ai_addr, ai->ai_addrlen);
    }
  }
  freeaddrinfo(list);
  if (result.fd < 0) return fail(std::strerror(err));
  return result;
}

}  // namespace door
