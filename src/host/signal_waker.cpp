/*
 * Keeps one non-blocking pipe in a file-level array shared by every call. While both ends are -1,
 * Wake and Drain do nothing. When the pipe is full Wake's byte is dropped, yet the unread bytes
 * already there still wake the next poll.
 */
#include "host/signal_waker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {
namespace {

int g_pipe[2] = {-1, -1};  // read end, write end; the signal handlers reach it

}  // namespace

bool SignalWaker::Open() {
  if (g_pipe[0] >= 0) return true;
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
  g_pipe[0] = g_pipe[1] = -1;
  return false;
}

void SignalWaker::Close() {
  for (int& end : g_pipe) {
    if (end >= 0) close(end);
    end = -1;
  }
}

int SignalWaker::fd() {
  return g_pipe[0];
}

void SignalWaker::Wake() {
  if (g_pipe[1] < 0) return;
  const int saved_errno = errno;
  const char b = 1;
  [[maybe_unused]] const ssize_t r = write(g_pipe[1], &b, 1);
  errno = saved_errno;
}

void SignalWaker::Drain() {
  if (g_pipe[0] < 0) return;
  char sink[64];
  while (read(g_pipe[0], sink, sizeof sink) > 0) {
  }
}

}  // namespace host
