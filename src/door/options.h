#pragma once
// The door's command line and what it makes of the drop file: which
// descriptor the caller is on, who the caller is, how long the call may last
// and how the caller's terminal is drawn.
#include <optional>
#include <string>
#include <vector>

#include "door/backend.h"
#include "door/drop_file.h"
#include "door/screen.h"

namespace door {

struct DoorOptions {
  bool help = false;
  std::string drop_file;
  std::string config;  // the settings file named on the command line
  bool stdio = false;
  int socket = -1;
  // Unset: telnet on a socket the drop file says is telnet, unless the BBS
  // is known to pass its caller's bytes raw; plain bytes on --connect.
  std::optional<bool> telnet;
  std::string connect;  // HOST:PORT the BBS listens on for the door
  std::string log;      // "" (syslog, else a file in the answers), "-" (stderr), "syslog", a file
  std::string answers = "answers";
  unsigned file_mode = 0640;  // of what the door writes, whatever the BBS's umask
  unsigned dir_mode = 0750;
  double idle_seconds = 300;
  double time_left_seconds = -1;  // below 0: the drop file's minutes
  double warning_seconds = 60;
  std::string output = "auto";  // auto, ansi, utf8
  bool palette = false;
  bool ice = true;
  std::optional<bool> safe_glyphs;  // unset: as the BBS needs, when it is known
  double farewell_hold_seconds = 3;
  long bytes_per_second = 0;
  long user_number = -1;
  std::string alias;
  bool anonymous = false;  // no drop file, no login: a new directory for this call alone
  std::vector<std::string> program_args;  // after "--": the program's own switches
  std::string on_answer;                  // the sysop's program for every answer file
  double on_answer_timeout_seconds = 60;
  std::string on_answer_log;  // empty: on-answer.log at the top of the answer directory
  std::string kit;            // a group's kit to run; empty: the built-in generator
};

struct DoorSession {
  int in_fd = 0, out_fd = 1;
  bool telnet = false;
  DropFile caller;
  DoorScreenMode mode;
  bool detect = false;  // choose the mode from the telnet terminal type
  DoorTiming timing;
  std::string answers;
  bool anonymous = false;
  // The BBS is known to run the door on a pseudo-terminal it may not read:
  // the door asks the caller's terminal for an answer before it goes on.
  bool confirm_reader = false;
  // Synchronet puts the program's name before each line of its standard error.
  bool bbs_names_stderr_lines = false;
  // Synchronet turns the door's CP437 into UTF-8 for a caller who wants it
  // and passes that caller's typing on as UTF-8.
  bool keys_utf8_or_cp437 = false;
  int64_t farewell_hold_ns = 3'000'000'000;  // the last screen stays this long (or to a key)
  std::vector<std::string> notes;            // for the log, once it knows the caller's line
};

// The words of a command line over base (the settings file's, or the defaults).
std::optional<DoorOptions> ParseDoorOptions(const std::vector<std::string>& args,
                                            std::string* error, DoorOptions base = {});
// Opens the connection for --connect, so it may take a moment.
std::optional<DoorSession> ResolveDoorSession(const DoorOptions& options, std::string* error);
const char* DoorUsage();

}  // namespace door
