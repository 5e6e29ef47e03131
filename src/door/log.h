#pragma once
// The door's log for the sysop: one line per event, never on the caller's
// screen. By default the lines go to standard error (the BBS's own log), but
// not when standard error is the caller's terminal, as it is for a BBS that
// runs its doors in a pseudo-terminal: then they go to syslog. `--log FILE`
// appends them to a file (time, process and node on every line), `--log
// syslog` sends them to syslog.
#include <string>
#include <string_view>

namespace door {

// Opens a log file to append to, as the door's own log and the --on-answer
// log are: never through a link, never waiting (a FIFO nobody reads is
// refused, one that is read takes lines without ever holding the door up),
// and only a regular file or a FIFO. -1, with the reason, otherwise.
int OpenLogFile(const std::string& path, std::string* error);
// Appends one entry in one write (entries of nodes sharing a log never mix);
// an entry a FIFO cannot take is lost, never waited for.
void AppendLogEntry(int fd, std::string_view entry);

class DoorLog {
 public:
  // "" for standard error, "syslog", or a file to append to; false (with the
  // reason) when the file cannot be opened.
  static bool Open(const std::string& target, std::string* error);
  // Where the caller is: standard error takes no lines when it is the same
  // terminal as either descriptor (unless a target was opened).
  static void SetCallerLine(int in_fd, int out_fd);
  // Every later line names this node.
  static void SetNode(int node);
  // One event, printf style, without a line end: the log adds the program's
  // name, the node and (in a file) the time, and turns control bytes into '?'.
  static void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Where lines go now: "stderr", "syslog" or the file's path.
  static std::string Destination();
};

}  // namespace door
