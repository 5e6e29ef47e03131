#pragma once
// The controlling terminal: /dev/tty in raw mode (no echo, no signals from
// keys, no output processing), the signals that concern it, and the way back
// to the state it was found in, on every exit path that can be caught.
#include <cstdint>
#include <string>
#include <string_view>

namespace term {

struct TtySize {
  int columns = 0, rows = 0;
};

// A process has one controlling terminal and one set of signal handlers, so
// one Tty at a time can be open: what the handlers share with it is the
// process's (see ProcessTerminal in tty.cpp).
class Tty {
 public:
  Tty() = default;
  ~Tty() { Restore({}); }
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Opens the terminal (the controlling one unless told otherwise), saves its modes, enters raw
  // mode and takes the signals: SIGINT, SIGTERM and SIGHUP become a break, SIGWINCH a resize; fatal
  // signals restore the terminal before the process dies. False when there
  // is no terminal, or another Tty of this process has it open.
  bool Open(const char* path = "/dev/tty");
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Bytes that put the screen state back (colours, cursor, palette ...),
  // written also when the process dies of a fatal signal.
  void SetEmergencyRestore(std::string_view bytes);
  // Called (from the signal handler, so async-signal-safe only) with the tty's
  // descriptor when the process dies of a fatal signal.
  static void SetFatalHook(void (*hook)(int fd));
  // Writes the given bytes, then puts the saved modes back and drops the
  // signal handlers. Safe to call more than once.
  void Restore(std::string_view final_bytes);

  // Writes all of it (one write unless the kernel takes less); false when the
  // terminal is gone.
  bool Write(std::string_view bytes);
  TtySize Size() const;

  // Sleeps until input arrives, a signal comes, or timeout_ns passes (-1:
  // no limit). Appends what was read to input. False when the time passed
  // with nothing on the terminal or the signal pipe.
  bool Wait(int64_t timeout_ns, std::string& input);

  // Each true once per event since the last call.
  bool TakeBreak();
  bool TakeResize();
  // The process was stopped and has been continued: raw mode is back, but
  // the screen may have been written over meanwhile.
  bool TakeResume();
  // The terminal hung up or failed: nothing more will be read from it.
  bool Gone() const { return gone_; }

 private:
  int fd_ = -1;
  bool gone_ = false;
};

}  // namespace term
