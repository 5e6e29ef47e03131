/*
 * Turns the command line into a DoorOptions, then that and an optional drop file into a
 * DoorSession. ParseDoorOptions checks the form of the values one at a time; ResolveDoorSession
 * makes the checks that need the system or several options together, and settles which source
 * wins, with options going before the drop file. Both return nullopt on failure and put the reason
 * in error unless that is null.
 */
#include "host/door_options.h"

#include <fcntl.h>

#include <cmath>
#include <cstdlib>

namespace host {
namespace {

bool ToDouble(const std::string& s, double& out) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The whole string must be a number: "60s" stops at the s and fails, as do an empty string, a
  // negative number, infinity and NaN.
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
  return static_cast<int64_t>(std::llround(s * 1e9));
}

}  // namespace

const char* DoorUsage() {
  return "usage: qmdoor [options] [-- program switches]\n"
         "  -h, --help            this list\n"
         "  -d, --dropfile FILE   the DOOR32.SYS the BBS wrote for this call\n"
         "  --stdio               the caller is on standard input and output\n"
         "  --socket N            the caller's socket descriptor (instead of a drop file)\n"
         "  --no-telnet           the descriptor carries the caller's bytes, no telnet\n"
         "  --answers DIR         where answer files go, one subdirectory per caller\n"
         "                        (default: answers)\n"
         "  --idle SECONDS        drop a caller who types nothing this long (default 600)\n"
         "  --time-left SECONDS   the call's time (default: the drop file's minutes)\n"
         "  --warning SECONDS     the notice comes this long before the end (default 60)\n"
         "  --output MODE         auto, ansi (CP437, 16 colours) or utf8 (24-bit colour)\n"
         "  --palette             the caller's terminal takes palette changes (OSC 4)\n"
         "  --no-ice              no bright backgrounds through the blink attribute\n"
         "  --bps N               send at most N bytes a second (default: the drop\n"
         "                        file's line speed / 10; none without one)\n"
         "  --user-number N, --alias NAME   the caller, when there is no drop file\n";
}

std::optional<DoorOptions> ParseDoorOptions(const std::vector<std::string>& args,
                                            std::string* error) {
  DoorOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // The "--" itself is left out; what follows it is passed on unparsed, even if it looks like
      // an option.
      o.program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // Steps i onto the value, so the loop does not read it as an option. The reference a stays on
    // the option's name, which the error message below needs.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    bool ok = true;
    if (a == "-h" || a == "--help") {
      // Parsing goes on, so a bad option after --help still fails.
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
    } else if (a == "--answers") {
      ok = value(o.answers) && !o.answers.empty();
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
      // 0 is accepted here and leaves the cap to the drop file's line speed: 38400 baud gives 3840
      // bytes a second.
      ok = value(v) && ToLong(v, o.bytes_per_second);
    } else if (a == "--user-number") {
      ok = value(v) && ToLong(v, o.user_number);
    } else if (a == "--alias") {
      ok = value(o.alias);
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
  // A drop file that is named must be readable, even with --stdio or --socket.
  if (!o.drop_file.empty()) {
    auto drop = ReadDoor32Sys(o.drop_file);
    if (!drop) return fail(o.drop_file + ": not a readable DOOR32.SYS");
    s.caller = *drop;
  } else if (!o.stdio && o.socket < 0) {
    return fail("needs a drop file, --stdio or --socket");
  }
  // Tested before --socket replaces the type, so an unknown type in the drop file fails even when
  // a socket is given.
  if (s.caller.comm_type != DropFile::kLocal && s.caller.comm_type != DropFile::kSerial &&
      s.caller.comm_type != DropFile::kTelnet) {
    return fail(o.drop_file + ": comm type " + std::to_string(s.caller.comm_type) +
                " is none of 0 (local), 1 (serial) and 2 (telnet)");
  }
  if (o.user_number >= 0) s.caller.user_number = o.user_number;
  if (!o.alias.empty()) s.caller.alias = o.alias;
  if (o.socket >= 0) {
    // Telnet is assumed for a descriptor given by number; --no-telnet still turns it off further
    // down.
    s.caller.comm_type = DropFile::kTelnet;
    s.caller.handle = o.socket;
  }
  // --stdio wins over both the drop file's descriptor and --socket, and neither is then checked
  // for being open.
  if (o.stdio || s.caller.comm_type == DropFile::kLocal) {
    s.in_fd = 0;
    s.out_fd = 1;
    s.telnet = false;
  } else {
    // F_GETFD only reads the descriptor's flags, so this tests for an open descriptor without
    // consuming any of the caller's input.
    if (s.caller.handle < 0 || fcntl(s.caller.handle, F_GETFD) < 0) {
      return fail("descriptor " + std::to_string(s.caller.handle) + " is not open");
    }
    s.in_fd = s.out_fd = s.caller.handle;
    s.telnet = o.telnet && s.caller.comm_type == DropFile::kTelnet;
  }
  // A terminal that takes palette changes fades through them, in any charset.
  s.mode.utf8 = o.output == "utf8";
  s.mode.truecolor = s.mode.utf8 && !o.palette;
  s.mode.palette = o.palette;
  s.mode.ice = o.ice;
  // With "auto" the mode set above starts with utf8 off, and detection is asked for only when the
  // session speaks telnet.
  s.detect = o.output == "auto" && s.telnet;
  s.timing.idle_ns = SecondsToNs(o.idle_seconds);
  s.timing.warning_ns = SecondsToNs(o.warning_seconds);
  // An explicit 0 is honoured, while 0 minutes in the drop file counts as not given and leaves
  // time_left_ns at its default.
  if (o.time_left_seconds >= 0) {
    s.timing.time_left_ns = SecondsToNs(o.time_left_seconds);
  } else if (s.caller.minutes_left > 0) {
    s.timing.time_left_ns = SecondsToNs(60.0 * s.caller.minutes_left);
  }
  // The line speed the BBS reports caps the output (ten bits a byte), so a
  // slow line gets fewer steps of a fade instead of a backlog.
  s.timing.bytes_per_second = o.bytes_per_second > 0 ? o.bytes_per_second
                              : s.caller.baud > 0    ? s.caller.baud / 10
                                                     : 0;
  s.answers = o.answers;
  return s;
}

}  // namespace host
