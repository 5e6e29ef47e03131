#include "door/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "door/connect.h"

namespace door {
namespace {

bool ToDouble(const std::string& s, double& out) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v) || v < 0) return false;
  out = v;
  return true;
}

bool ToLong(const std::string& s, long& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || end != s.c_str() + s.size() || v < 0) return false;
  out = v;
  return true;
}

int64_t SecondsToNs(double s) {
  if (!(s * 1e9 < static_cast<double>(kLongestTimeNs))) return kLongestTimeNs;
  return static_cast<int64_t>(std::llround(s * 1e9));
}

// Only 0 minutes means no limit; none left is never unlimited, and more than
// a day is a day. What the door made of a count it did not take as it
// stands goes to the log.
int64_t MinutesToNs(int64_t minutes, std::vector<std::string>& notes) {
  constexpr int64_t kMinuteNs = 60'000'000'000;
  const std::string field = "line 9 of the drop file (minutes left) is " + std::to_string(minutes);
  if (minutes < 0) {
    notes.push_back(field + ": no time left, the call ends at once");
    return kNoTimeLeftNs;
  }
  if (minutes > kLongestTimeNs / kMinuteNs) {
    notes.push_back(field + ": held to a day");
    return kLongestTimeNs;
  }
  return minutes * kMinuteNs;
}

constexpr int kConnectTimeoutMs = 10'000;

// Why the drop file's handle cannot carry the caller; empty when it can.
std::string UnusableHandle(const DropFile& caller) {
  const std::string fd = "descriptor " + std::to_string(caller.handle);
  if (caller.handle < 0)
    return "the drop file's handle " + std::to_string(caller.handle) + " names no descriptor";
  if (fcntl(caller.handle, F_GETFD) < 0) return fd + " is not open";
  struct stat st {};
  if (caller.comm_type == DropFile::kTelnet &&
      (fstat(caller.handle, &st) != 0 || !S_ISSOCK(st.st_mode))) {
    return fd + " is not a socket";
  }
  return "";
}

// A terminal whose other side is gone (the caller hung up before the door
// started) answers nothing but EIO; it is still the caller's line.
bool IsTerminal(int fd) {
  termios modes{};
  return tcgetattr(fd, &modes) == 0 || errno == EIO;
}

// A BBS that runs its doors in a pseudo-terminal or on pipes has the caller
// on standard input and output, whatever its drop file says.
bool CallerOnStandardIo() {
  struct stat st {};
  const int out_flags = fcntl(STDOUT_FILENO, F_GETFL);
  return fstat(STDIN_FILENO, &st) == 0 &&
         (S_ISCHR(st.st_mode) ? IsTerminal(STDIN_FILENO) : S_ISFIFO(st.st_mode)) &&
         out_flags >= 0 && (out_flags & O_ACCMODE) != O_RDONLY;
}

}  // namespace

const char* DoorUsage() {
  return "usage: qmdoor [options] [-- program switches]\n"
         "  -h, --help            this list\n"
         "  -d, --dropfile FILE   the DOOR32.SYS the BBS wrote for this call\n"
         "  --stdio               the caller is on standard input and output\n"
         "  --socket N            the caller's socket descriptor (instead of a drop file)\n"
         "  --no-telnet           the descriptor carries the caller's bytes, no telnet\n"
         "  --connect HOST:PORT   connect to the port the BBS listens on for this call\n"
         "                        (plain bytes there; --telnet to speak telnet)\n"
         "  --log FILE|syslog     where log lines go (default: standard error, or\n"
         "                        syslog when that is the caller's terminal)\n"
         "  --answers DIR         where answer files go, one subdirectory per caller\n"
         "                        (default: answers)\n"
         "  --kit DIR             run the group's kit in DIR (README: For groups)\n"
         "  --idle SECONDS        drop a caller who types nothing this long (default 300)\n"
         "  --time-left SECONDS   the call's time (default: the drop file's minutes)\n"
         "  --warning SECONDS     the notice comes this long before the end (default 60)\n"
         "  --output MODE         auto, ansi (CP437, 16 colours) or utf8 (24-bit colour)\n"
         "  --palette             the caller's terminal takes palette changes (OSC 4)\n"
         "  --no-ice              no bright backgrounds through the blink attribute\n"
         "  --safe-glyphs         printable stand-ins for the glyphs in the control\n"
         "                        range (arrows, bullets) in ANSI-BBS output\n"
         "  --farewell-hold SECONDS  the last screen stays this long, or until a key\n"
         "                        (default 3)\n"
         "  --bps N               send at most N bytes a second (default: the drop\n"
         "                        file's line speed / 10; none without one)\n"
         "  --user-number N, --alias NAME   the caller, when there is no drop file\n"
         "  --on-answer PROGRAM   run PROGRAM for every answer file of the call, after\n"
         "                        the call (README: For the sysop)\n"
         "  --on-answer-timeout SECONDS   kill PROGRAM after this long (default 60)\n"
         "  --on-answer-log FILE  PROGRAM's exit status and first lines of output\n"
         "                        (default: on-answer.log in the answer directory)\n";
}

std::optional<DoorOptions> ParseDoorOptions(const std::vector<std::string>& args,
                                            std::string* error) {
  DoorOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      o.program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    bool ok = true;
    if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "-d" || a == "--dropfile") {
      ok = value(o.drop_file);
    } else if (a == "--stdio") {
      o.stdio = true;
    } else if (a == "--socket") {
      long n = 0;
      ok = value(v) && ToLong(v, n);
      o.socket = static_cast<int>(n);
    } else if (a == "--no-telnet") {
      o.telnet = false;
    } else if (a == "--telnet") {
      o.telnet_on_connect = true;
    } else if (a == "--connect") {
      ok = value(o.connect) && !o.connect.empty();
    } else if (a == "--log") {
      ok = value(o.log) && !o.log.empty();
    } else if (a == "--safe-glyphs") {
      o.safe_glyphs = true;
    } else if (a == "--farewell-hold") {
      ok = value(v) && ToDouble(v, o.farewell_hold_seconds);
    } else if (a == "--answers") {
      ok = value(o.answers) && !o.answers.empty();
    } else if (a == "--kit") {
      ok = value(o.kit) && !o.kit.empty();
    } else if (a == "--idle") {
      ok = value(v) && ToDouble(v, o.idle_seconds);
    } else if (a == "--time-left") {
      ok = value(v) && ToDouble(v, o.time_left_seconds);
    } else if (a == "--warning") {
      ok = value(v) && ToDouble(v, o.warning_seconds);
    } else if (a == "--output") {
      ok = value(o.output) && (o.output == "auto" || o.output == "ansi" || o.output == "utf8");
    } else if (a == "--palette") {
      o.palette = true;
    } else if (a == "--no-ice") {
      o.ice = false;
    } else if (a == "--bps") {
      ok = value(v) && ToLong(v, o.bytes_per_second);
    } else if (a == "--user-number") {
      ok = value(v) && ToLong(v, o.user_number);
    } else if (a == "--alias") {
      ok = value(o.alias);
    } else if (a == "--on-answer") {
      ok = value(o.on_answer) && !o.on_answer.empty();
    } else if (a == "--on-answer-timeout") {
      ok = value(v) && ToDouble(v, o.on_answer_timeout_seconds) && o.on_answer_timeout_seconds > 0;
    } else if (a == "--on-answer-log") {
      ok = value(o.on_answer_log) && !o.on_answer_log.empty();
    } else {
      ok = false;
    }
    if (!ok) {
      if (error != nullptr) *error = "bad option or value: " + a;
      return std::nullopt;
    }
  }
  return o;
}

std::optional<DoorSession> ResolveDoorSession(const DoorOptions& o, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  DoorSession s;
  if (!o.drop_file.empty()) {
    std::string why;
    auto drop = ReadDoor32Sys(o.drop_file, &why);
    if (!drop) return fail("the drop file " + o.drop_file + ": " + why);
    s.caller = *drop;
  } else if (!o.stdio && o.socket < 0 && o.connect.empty()) {
    return fail("needs a drop file, --stdio, --socket or --connect");
  }
  if (!o.connect.empty() && (o.stdio || o.socket >= 0)) {
    return fail("--connect goes with neither --stdio nor --socket");
  }
  if (s.caller.comm_type != DropFile::kLocal && s.caller.comm_type != DropFile::kSerial &&
      s.caller.comm_type != DropFile::kTelnet) {
    return fail(o.drop_file + ": comm type " + std::to_string(s.caller.comm_type) +
                " is none of 0 (local), 1 (serial) and 2 (telnet)");
  }
  if (o.user_number >= 0) s.caller.user_number = o.user_number;
  if (!o.alias.empty()) s.caller.alias = o.alias;
  if (o.socket >= 0) {
    s.caller.comm_type = DropFile::kTelnet;
    s.caller.handle = o.socket;
  }
  const std::string unusable =
      o.stdio || !o.connect.empty() || s.caller.comm_type == DropFile::kLocal
          ? ""
          : UnusableHandle(s.caller);
  if (!o.connect.empty()) {
    std::string why;
    const ConnectBackResult c = ConnectBack(o.connect, kConnectTimeoutMs, &why);
    if (c.fd < 0) return fail(why);
    s.in_fd = s.out_fd = c.fd;
    s.telnet = o.telnet_on_connect;
    s.notes.push_back("connected back to " + c.address);
    if (!c.loopback) {
      s.notes.push_back(c.address +
                        " is not a loopback address: the caller's line crosses a network");
    }
  } else if (o.stdio || s.caller.comm_type == DropFile::kLocal || !unusable.empty()) {
    // A descriptor named on the command line is the sysop's word: no guessing.
    if (!unusable.empty() && o.socket >= 0) return fail("--socket: " + unusable);
    if (!unusable.empty() && !CallerOnStandardIo()) {
      return fail(unusable +
                  ", and standard input is neither a terminal nor a pipe: start the "
                  "door with --stdio, or with --connect HOST:PORT for a BBS that listens for it");
    }
    if (!unusable.empty())
      s.notes.push_back(unusable + ": the caller is on standard input and output");
    s.in_fd = 0;
    s.out_fd = 1;
    s.telnet = false;
  } else {
    s.in_fd = s.out_fd = s.caller.handle;
    s.telnet = o.telnet && s.caller.comm_type == DropFile::kTelnet;
  }
  // A terminal that takes palette changes fades through them, in any charset.
  if (o.output == "utf8") {
    s.mode.output = o.palette ? host::OutputMode::kPaletteOsc : host::OutputMode::kTrueColor;
  } else {
    s.mode.output = o.palette ? host::OutputMode::kAnsiBbsPalette : host::OutputMode::kAnsiBbs;
  }
  s.mode.ansi = {o.ice, o.safe_glyphs};
  s.detect = o.output == "auto" && s.telnet;
  s.timing.idle_ns = SecondsToNs(o.idle_seconds);
  s.timing.warning_ns = SecondsToNs(o.warning_seconds);
  if (o.time_left_seconds >= 0) {
    s.timing.time_left_ns = SecondsToNs(o.time_left_seconds);
  } else {
    s.timing.time_left_ns = MinutesToNs(s.caller.minutes_left, s.notes);
  }
  // The line speed the BBS reports caps the output (ten bits a byte), so a
  // slow line gets fewer steps of a fade instead of a backlog.
  s.timing.bytes_per_second = o.bytes_per_second > 0 ? o.bytes_per_second
                              : s.caller.baud > 0    ? s.caller.baud / 10
                                                     : 0;
  s.answers = o.answers;
  s.farewell_hold_ns = SecondsToNs(o.farewell_hold_seconds);
  return s;
}

}  // namespace door
