#pragma once
// The self-pipe through which a signal handler wakes the front end's wait:
// the handler writes a byte, the wait's poll sees the pipe readable. There is
// one per process, as there is one set of signal handlers.
namespace host {

class SignalWaker {
 public:
  // Makes the pipe (once); false when it cannot be made.
  static bool Open();
  static void Close();
  // The end to poll for reading; -1 while there is no pipe.
  static int fd();
  // From a signal handler: async-signal-safe, keeps errno.
  static void Wake();
  // After a wake: empties the pipe, so the next wait sleeps again.
  static void Drain();
};

}  // namespace host
