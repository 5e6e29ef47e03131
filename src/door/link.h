#pragma once
// The connection to a BBS caller: a socket the BBS handed down, speaking
// telnet, or the caller on standard input and output. Nothing here blocks:
// output waits in a queue until the connection takes it.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace door {

// The most the link hands the connection in one write. A BBS that runs the
// door in a pseudo-terminal reads at most 4095 bytes at a time and may decode
// each read on its own: pieces that end on whole UTF-8 characters, with a
// moment between them on a terminal line, reach it whole.
constexpr std::size_t kMaxWrite = 1024;
// That moment: a terminal line is given the next piece this long after one.
constexpr int64_t kReaderPauseNs = 1'000'000;
// How much of bytes goes in one write: all of it when it fits in max,
// otherwise at most max bytes, cut before a UTF-8 character rather than
// inside one.
std::size_t WholeCharacterPiece(std::string_view bytes, std::size_t max);

// The caller's line as the BBS handed it over, to be put back as the door
// leaves: the descriptors' flags (-1: not changed) and the terminal's modes.
struct SavedLine {
  int in_fd = -1, out_fd = -1;
  int in_flags = -1, out_flags = -1;
  bool tty = false;  // the modes were changed
  termios modes{};
};

class DoorLink {
 public:
  // One Receive takes at most this much from the connection, so that a
  // caller who keeps the line full cannot keep the door from its clock and
  // its signals.
  static constexpr std::size_t kMaxReceive = 64 * 1024;
  // Output the connection has not taken (screen and telnet replies): past
  // this the caller is not reading, and the line is taken as dead.
  static constexpr std::size_t kMaxQueued = 1024 * 1024;

  // in_fd and out_fd may be the same descriptor. With telnet the door speaks
  // the protocol itself: it offers binary mode both ways, echo by the door and
  // no go-ahead, asks for the terminal type, and refuses everything else.
  DoorLink(int in_fd, int out_fd, bool telnet);
  ~DoorLink();
  DoorLink(const DoorLink&) = delete;
  DoorLink& operator=(const DoorLink&) = delete;

  // On a terminal line: the bytes sent, before its modes are put back, when
  // the door dies of a fatal signal (at most 64).
  static void SetClosingBytes(std::string_view bytes);
  // Sends the telnet offers (nothing on a plain link).
  void Begin();
  // Takes in what has arrived, at most kMaxReceive bytes; the caller's bytes
  // (telnet already removed) are appended to data. False once the caller has
  // hung up.
  bool Receive(std::string& data);
  void Send(std::string_view bytes);
  // Hands the connection as much queued output as it takes without waiting;
  // on a terminal line one piece, and the next no sooner than kReaderPauseNs
  // after it (the door's loop waits for that, never the link).
  void Flush();
  // How long queued output waits before Flush may hand over its next piece:
  // 0 when it may now (or nothing waits).
  int64_t PieceWaitNs() const;
  // Output not yet on its way: ours plus the system's send queue.
  std::size_t Backlog() const;
  bool HasQueued() const { return !out_.empty(); }
  bool HungUp() const { return hung_up_; }
  void NoteHangUp() { hung_up_ = true; }

  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }
  bool telnet() const { return telnet_ != nullptr; }
  // The terminal type the telnet client reported, empty while unknown.
  const std::string& TerminalType() const { return terminal_type_; }
  // True once the terminal type is known, refused, or cannot be asked for.
  bool TerminalTypeSettled() const { return terminal_type_settled_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Event(telnet_event_t& event);
  void Write(std::string_view bytes);
  void CheckQueue();

  int in_fd_, out_fd_;
  bool in_socket_ = false, out_socket_ = false;
  bool out_tty_ = false;  // a pseudo-terminal, most likely, read by a BBS
  SavedLine saved_;
  telnet_t* telnet_ = nullptr;
  std::string* receiving_ = nullptr;
  std::string out_;
  int64_t next_piece_ns_ = 0;  // on a terminal line, host::MonotonicNs()
  bool hung_up_ = false;
  std::string terminal_type_;
  bool terminal_type_settled_ = false;
  // A sub-negotiation longer than libtelnet holds: the rest of it, up to its
  // IAC SE, is dropped instead of arriving as keys.
  bool skipping_sub_ = false;
};

}  // namespace door
