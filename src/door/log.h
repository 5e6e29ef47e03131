#pragma once
// The door's log for the sysop: one line per event, never on the caller's
// screen. Standard error is no place for them unless the sysop says so
// (`--log -`): a BBS may copy it to the caller, or stop reading it once the
// caller hangs up. By default they go to syslog where a syslog daemon
// listens, else to a file in the answer directory; `--log FILE` appends them
// to a file (time, process and node on every line), `--log syslog` sends them
// to syslog.
#include <string>
#include <string_view>

namespace door {

// Opens a log file to append to, as the door's own log and the --on-answer
// log are: never through a link, never waiting (a FIFO nobody reads is
// refused, one that is read takes lines without ever holding the door up),
// and only a regular file or a FIFO; a new one gets mode, less the umask. -1,
// with the reason, otherwise.
int OpenLogFile(const std::string& path, std::string* error, unsigned mode = 0640);
// Appends one entry in one write (entries of nodes sharing a log never mix);
// an entry a FIFO cannot take is lost, never waited for.
void AppendLogEntry(int fd, std::string_view entry);

class DoorLog {
 public:
  // Where the default lines go when nothing listens for syslog.
  static constexpr const char* kDefaultFileName = "qmdoor.log";
  // target: "" for the default (syslog, or kDefaultFileName in
  // answer_dir), "-" for standard error,
  // "syslog", or a file to append to. False, with the reason, when the file
  // cannot be opened; the lines then go to standard error.
  static bool Open(const std::string& target, const std::string& answer_dir, unsigned file_mode,
                   std::string* error);
  // Whether a syslog daemon takes lines at this socket.
  static bool SyslogListens(const char* socket_path = "/dev/log");
  // Every later line names this node.
  static void SetNode(int node);
  // Whether a line on standard error starts with the program's name: not
  // under a BBS that puts it there itself.
  static void NameLinesOnStderr(bool named);
  // One event, printf style, without a line end: the log adds the program's
  // name, the node and (in a file) the time, and turns control bytes into '?'.
  static void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Where lines go now: "stderr", "syslog" or the file's path.
  static std::string Destination();
};

}  // namespace door
