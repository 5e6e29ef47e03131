/*
 * Turns the command line into DoorOptions, then those and the drop file into a DoorSession that
 * says which descriptors reach the caller, whether they speak telnet, how the screen is drawn and
 * how long the call may last. Parsing walks a table whose rows each hold a function that takes the
 * option's value. ResolveDoorSession runs its steps in a fixed order, because later ones correct
 * what earlier ones set in the session. Both stages stop at the first error and return nothing but
 * its reason; choices worth telling the sysop collect in the session's notes.
 */
#include "door/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>

#include "cli/numbers.h"
#include "cli/words.h"
#include "door/bbs.h"
#include "door/connect.h"

namespace door {
namespace {

// The door's times are held to a day at most.
constexpr double kLongestSeconds = static_cast<double>(kLongestTimeNs) / 1e9;
// A line faster than this many bytes a second is no cap at all.
constexpr int64_t kFastestLine = 1'000'000'000;

// Capped before rounding, since llround of a value beyond int64_t has no defined result. Written
// as a negated "less than", so that a NaN also ends at the cap. 1.5 gives 1'500'000'000.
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
  // Compared in minutes, so that a huge count from the drop file cannot overflow in the
  // multiplication below. A count of 30 passes and gives 1'800'000'000'000 ns; 0 passes as 0.
  if (minutes > kLongestTimeNs / kMinuteNs) {
    notes.push_back(field + ": held to a day");
    return kLongestTimeNs;
  }
  return minutes * kMinuteNs;
}

// How long ChooseLine lets ConnectBack try: ten seconds, in milliseconds.
constexpr int kConnectTimeoutMs = 10'000;

// Why the drop file's handle cannot carry the caller; empty when it can.
std::string UnusableHandle(const DropFile& caller) {
  const std::string fd = "descriptor " + std::to_string(caller.handle);
  if (caller.handle < 0)
    return "the drop file's handle " + std::to_string(caller.handle) + " names no descriptor";
  // F_GETFD asks about the descriptor without touching it, and fails when the number is not open.
  if (fcntl(caller.handle, F_GETFD) < 0) return fd + " is not open";
  struct stat st {};
  // Only a telnet handle has to be a socket; a serial one passes as soon as it is open.
  if (caller.comm_type == DropFile::kTelnet &&
      (fstat(caller.handle, &st) != 0 || !S_ISSOCK(st.st_mode))) {
    return fd + " is not a socket";
  }
  return "";
}

// A terminal whose other side is gone (the caller hung up before the door
// started) answers nothing but EIO; it is still the caller's line.
bool IsTerminal(int fd) {
  // errno is read only after tcgetattr has failed, so an older EIO cannot count.
  termios modes{};
  return tcgetattr(fd, &modes) == 0 || errno == EIO;
}

// A BBS that runs its doors in a pseudo-terminal or on pipes has the caller
// on standard input and output, whatever its drop file says.
bool CallerOnStandardIo() {
  // Standard input must be a terminal or a pipe: /dev/null is a character device but no terminal,
  // so it does not pass, nor does a regular file. Standard output must be open for writing.
  struct stat st {};
  const int out_flags = fcntl(STDOUT_FILENO, F_GETFL);
  // O_RDONLY is no bit of its own, so the access mode is masked out and compared whole.
  return fstat(STDIN_FILENO, &st) == 0 &&
         (S_ISCHR(st.st_mode) ? IsTerminal(STDIN_FILENO) : S_ISFIFO(st.st_mode)) &&
         out_flags >= 0 && (out_flags & O_ACCMODE) != O_RDONLY;
}

// How an option takes its value (if any) into the options; false, with the
// reason in *why when there is one to give, when it cannot.
using Take = std::function<bool(DoorOptions&, cli::Words&, std::string* why)>;

// One row of the table. The take function pulls the words it needs from the command line itself,
// so the parsing loop need not know which options have a value.
struct Option {
  std::string_view name;
  std::string_view short_name;
  Take take;
};

// Serves both halves of a pair such as --ice and --no-ice, with the value fixed in the table; the
// later one on the command line wins.
Take Flag(bool DoorOptions::*member, bool value) {
  return [member, value](DoorOptions& o, cli::Words&, std::string*) {
    o.*member = value;
    return true;
  };
}

// An empty value is refused unless the row allows it. No reason is given then, so the parser falls
// back on its general message.
Take Text(std::string DoorOptions::*member, bool may_be_empty = false) {
  return [member, may_be_empty](DoorOptions& o, cli::Words& words, std::string*) {
    return words.Value(o.*member) && (may_be_empty || !(o.*member).empty());
  };
}

Take Seconds(double DoorOptions::*member,
             cli::SecondsRange range = {0, kLongestSeconds, false, true}) {
  return [member, range](DoorOptions& o, cli::Words& words, std::string* why) {
    std::string word;
    if (!words.Value(word)) return false;
    const auto seconds = cli::ParseSeconds(word, range, why);
    if (seconds) o.*member = *seconds;
    // ParseSeconds gives the bare reason; the word goes before it here and the option's name in
    // ParseDoorOptions.
    if (!seconds) *why = word + ": " + *why;
    return seconds.has_value();
  };
}

// A switch whose default is the BBS's: set either way here.
Take Choice(std::optional<bool> DoorOptions::*member, bool value) {
  // Writing either value makes the optional non-empty, which SuitTheBbs takes as the sysop's word.
  // With neither switch given it stays as it was, and the BBS's needs may decide.
  return [member, value](DoorOptions& o, cli::Words&, std::string*) {
    o.*member = value;
    return true;
  };
}

// A mode in octal ("0640" or "640"), no more than the permission bits, and
// one the door itself can use: it writes its files and enters its directories.
Take Mode(unsigned DoorOptions::*member, unsigned need) {
  return [member, need](DoorOptions& o, cli::Words& words, std::string* why) {
    std::string w;
    if (!words.Value(w)) return false;
    // Checked before stoul, which throws on a word without digits and would stop quietly at a
    // digit that is not octal. Four digits also keep the number small.
    if (w.empty() || w.size() > 4 || w.find_first_not_of("01234567") != std::string::npos) {
      *why = w + ": not an octal mode";
      return false;
    }
    const auto v = static_cast<unsigned>(std::stoul(w, nullptr, 8));
    // Every bit in need must be set. With need 0600, 0640 passes, while 0440 keeps only 0400 of it
    // and is refused; 1755 fails as more than 0777.
    if (v > 0777 || (v & need) != need) {
      *why = w + ": not a mode the door can use (at least " +
             (need == 0700 ? std::string("0700") : std::string("0600")) + ", at most 0777)";
      return false;
    }
    o.*member = v;
    return true;
  };
}

// Zero is the least a command line can give, which leaves negative numbers free to mean "not
// given", as the tests on socket and user_number rely on. The cast checks nothing, so max must fit
// in T.
template <typename T>
Take Integer(T DoorOptions::*member, int64_t max) {
  return [member, max](DoorOptions& o, cli::Words& words, std::string* why) {
    std::string word;
    if (!words.Value(word)) return false;
    const auto n = cli::ParseInteger(word, 0, max, why);
    if (n) o.*member = static_cast<T>(*n);
    if (!n) *why = word + ": " + *why;
    return n.has_value();
  };
}

// Built once, at the first call. The parser compares an iterator from one call with the end from
// another, which works only because both calls return the same vector.
const std::vector<Option>& Options() {
  using O = DoorOptions;
  static const std::vector<Option> kOptions = {
      {"--help", "-h", Flag(&O::help, true)},
      {"--config", "", Text(&O::config)},
      {"--dropfile", "-d", Text(&O::drop_file, true)},
      {"--stdio", "", Flag(&O::stdio, true)},
      {"--socket", "", Integer(&O::socket, INT_MAX)},
      {"--no-telnet", "", Choice(&O::telnet, false)},
      {"--telnet", "", Choice(&O::telnet, true)},
      {"--connect", "", Text(&O::connect)},
      {"--log", "", Text(&O::log, true)},  // "": the default
      {"--file-mode", "", Mode(&O::file_mode, 0600)},
      {"--dir-mode", "", Mode(&O::dir_mode, 0700)},
      {"--safe-glyphs", "", Choice(&O::safe_glyphs, true)},
      {"--no-safe-glyphs", "", Choice(&O::safe_glyphs, false)},
      {"--farewell-hold", "", Seconds(&O::farewell_hold_seconds)},
      {"--answers", "", Text(&O::answers)},
      {"--kit", "", Text(&O::kit)},
      {"--idle", "", Seconds(&O::idle_seconds)},
      {"--time-left", "", Seconds(&O::time_left_seconds)},
      {"--warning", "", Seconds(&O::warning_seconds)},
      {"--output", "",
       [](O& o, cli::Words& words, std::string*) {
         // The word is stored before it is checked; a bad one does no harm, as the parser then
         // drops the whole set of options.
         return words.Value(o.output) &&
                (o.output == "auto" || o.output == "ansi" || o.output == "utf8");
       }},
      {"--palette", "", Flag(&O::palette, true)},
      {"--no-palette", "", Flag(&O::palette, false)},
      {"--ice", "", Flag(&O::ice, true)},
      {"--no-ice", "", Flag(&O::ice, false)},
      {"--bps", "", Integer(&O::bytes_per_second, kFastestLine)},
      {"--user-number", "", Integer(&O::user_number, INT64_MAX)},
      {"--alias", "", Text(&O::alias, true)},
      {"--anonymous", "", Flag(&O::anonymous, true)},
      {"--on-answer", "", Text(&O::on_answer)},
      {"--on-answer-timeout", "",
       Seconds(&O::on_answer_timeout_seconds, {0, kLongestSeconds, true})},
      {"--on-answer-log", "", Text(&O::on_answer_log)},
  };
  return kOptions;
}

}  // namespace

// QM_DOOR_CONFIG must be a string literal, as it is joined to its neighbours at compile time. The
// defaults in this text are typed by hand and have to be changed along with the real ones.
const char* DoorUsage() {
  return "usage: qmdoor [options] [-- program switches]\n"
         "  -h, --help            this list\n"
         "  --config FILE         a settings file; the options here override it\n"
         "                        (default: " QM_DOOR_CONFIG
         ", if there)\n"
         "  -d, --dropfile FILE   the DOOR32.SYS the BBS wrote for this call\n"
         "  --stdio               the caller is on standard input and output\n"
         "  --socket N            the caller's socket descriptor (instead of a drop file)\n"
         "  --telnet, --no-telnet  telnet on the caller's line or plain bytes (default:\n"
         "                        telnet on a telnet socket, unless the BBS is known to\n"
         "                        pass the caller's bytes raw; plain on --connect)\n"
         "  --connect HOST:PORT   connect to the port the BBS listens on for this call\n"
         "  --log FILE|syslog|-   where log lines go, - for standard error (default:\n"
         "                        syslog where it listens, else qmdoor.log in the\n"
         "                        answer directory)\n"
         "  --answers DIR         where answer files go, one subdirectory per caller\n"
         "                        (default: answers)\n"
         "  --kit DIR             run the group's kit in DIR (README: For groups)\n"
         "  --file-mode MODE, --dir-mode MODE   of the files and directories the door\n"
         "                        makes, in octal, whatever the umask (default 0640, 0750)\n"
         "  --idle SECONDS        drop a caller who types nothing this long (default 300)\n"
         "  --time-left SECONDS   the call's time (default: the drop file's minutes)\n"
         "  --warning SECONDS     the notice comes this long before the end (default 60)\n"
         "  --output MODE         auto, ansi (CP437, 16 colours) or utf8 (24-bit colour)\n"
         "  --palette, --no-palette   the caller's terminal takes palette changes (OSC 4)\n"
         "  --ice, --no-ice       bright backgrounds through the blink attribute (default)\n"
         "  --safe-glyphs, --no-safe-glyphs   printable stand-ins for the glyphs in the\n"
         "                        control range (arrows, bullets) in ANSI-BBS output\n"
         "                        (default: as the BBS needs, when it is known)\n"
         "  --farewell-hold SECONDS  the last screen stays this long, or until a key\n"
         "                        (default 3)\n"
         "  --bps N               send at most N bytes a second (default: the drop\n"
         "                        file's line speed / 10; none without one)\n"
         "  --user-number N, --alias NAME   the caller, when there is no drop file\n"
         "  --anonymous           a call without drop file or login: a new directory\n"
         "                        for this call alone (anonymous-TIME-PID)\n"
         "  --on-answer PROGRAM   run PROGRAM for every answer file of the call, after\n"
         "                        the call (README: For the sysop)\n"
         "  --on-answer-timeout SECONDS   kill PROGRAM after this long (default 60)\n"
         "  --on-answer-log FILE  PROGRAM's exit status and first lines of output\n"
         "                        (default: on-answer.log in the answer directory)\n";
}

// The words are laid over base, so what it already holds stays unless an option names it. Base is
// a copy: a command line that fails halfway leaves the caller's own options as they were.
std::optional<DoorOptions> ParseDoorOptions(const std::vector<std::string>& args,
                                            std::string* error, DoorOptions base) {
  DoorOptions o = std::move(base);
  cli::Words words(args);
  while (!words.Done()) {
    const std::string& a = words.Next();
    // What follows belongs to the program and is not looked up in the table, even where it looks
    // like an option of the door.
    if (a == "--") {
      o.program_args = words.Rest();
      break;
    }
    const auto option = std::ranges::find_if(
        Options(), [&a](const Option& opt) { return a == opt.name || a == opt.short_name; });
    std::string why;
    if (option == Options().end() || !option->take(o, words, &why)) {
      // A mode of 0440 reads "--file-mode 0440: not a mode the door can use (at least 0600, at
      // most 0777)"; an unknown option gives no reason and reads "bad option or value: " and its
      // name.
      if (error != nullptr) *error = why.empty() ? "bad option or value: " + a : a + " " + why;
      return std::nullopt;
    }
  }
  return o;
}

namespace {

// What the BBS the drop file names needs of the door, unless the options
// say otherwise; for the log.
void SuitTheBbs(const DoorOptions& o, Bbs bbs, bool on_socket, DoorSession& s) {
  // An unrecognised BBS, or a call without a drop file, changes nothing and leaves no note.
  if (bbs == Bbs::kUnknown) return;
  s.bbs_names_stderr_lines = bbs == Bbs::kSynchronet;
  s.keys_utf8_or_cp437 = bbs == Bbs::kSynchronet;
  std::string note = std::string("the drop file is ") + BbsName(bbs) + "'s";
  // This asks whether telnet was set at all, not to what: an explicit --telnet keeps it on.
  if (bbs == Bbs::kSynchronet && on_socket && !o.telnet) {
    s.telnet = false;
    note += ": its socket carries the caller's bytes raw, no telnet";
  }
  if (bbs == Bbs::kSynchronet && !o.safe_glyphs) note += "; it draws the control-range glyphs";
  if (bbs == Bbs::kSynchronet) note += "; its callers may type UTF-8";
  // Either glyph switch stops this, so --no-safe-glyphs still sends the raw glyphs.
  if (bbs == Bbs::kEnigma && !o.safe_glyphs) {
    s.mode.ansi.safe_glyphs = true;
    note += ": it passes the control range on as controls, so printable stand-ins";
  }
  s.notes.push_back(note);
}

// Which descriptors reach the caller; false with the reason in *why.
bool ChooseLine(const DoorOptions& o, Bbs bbs, DoorSession& s, std::string* why) {
  // The handle is examined only when it would be used; with --stdio, --connect or a local call a
  // stale one in the drop file does not matter.
  const std::string unusable =
      o.stdio || !o.connect.empty() || s.caller.comm_type == DropFile::kLocal
          ? ""
          : UnusableHandle(s.caller);
  // Comes first, so a drop file given along with --connect supplies the caller's details but not
  // the line. Telnet is off here unless asked for, unlike on a handle.
  if (!o.connect.empty()) {
    const ConnectBackResult c = ConnectBack(o.connect, kConnectTimeoutMs, why);
    if (c.fd < 0) return false;
    s.in_fd = s.out_fd = c.fd;
    s.telnet = o.telnet.value_or(false);
    s.notes.push_back("connected back to " + c.address);
    if (!c.loopback) {
      s.notes.push_back(c.address +
                        " is not a loopback address: the caller's line crosses a network");
    }
    return true;
  }
  if (o.stdio || s.caller.comm_type == DropFile::kLocal || !unusable.empty()) {
    // A descriptor named on the command line is the sysop's word: no guessing.
    if (!unusable.empty() && o.socket >= 0) return *why = "--socket: " + unusable, false;
    if (!unusable.empty() && !CallerOnStandardIo()) {
      *why = unusable +
             ", and standard input is neither a terminal nor a pipe: start the door with "
             "--stdio, or with --connect HOST:PORT for a BBS that listens for it";
      return false;
    }
    // Still non-empty here means that the handle failed but standard input and output passed the
    // test above. A line chosen outright by --stdio or a local drop file gets neither the note nor
    // confirm_reader.
    if (!unusable.empty()) {
      s.notes.push_back(unusable + ": the caller is on standard input and output");
      s.confirm_reader = bbs == Bbs::kEnigma;
    }
    s.in_fd = 0;
    s.out_fd = 1;
    s.telnet = false;
    return true;
  }
  // One descriptor serves both ways. Telnet is the default, but needs the telnet comm type as
  // well: a serial handle stays plain even with --telnet.
  s.in_fd = s.out_fd = s.caller.handle;
  s.telnet = o.telnet.value_or(true) && s.caller.comm_type == DropFile::kTelnet;
  return true;
}

void ChooseScreen(const DoorOptions& o, DoorSession& s) {
  // A terminal that takes palette changes fades through them, in any charset.
  if (o.output == "utf8") {
    s.mode.output = o.palette ? host::OutputMode::kPaletteOsc : host::OutputMode::kTrueColor;
  } else {
    // "auto" lands here as well as "ansi"; the difference is the detect flag that
    // ResolveDoorSession sets later.
    s.mode.output = o.palette ? host::OutputMode::kAnsiBbsPalette : host::OutputMode::kAnsiBbs;
  }
  // Replaces all the ANSI settings, so it has to run before SuitTheBbs adjusts them.
  s.mode.ansi = {o.ice, o.safe_glyphs.value_or(false)};
}

// A line speed of 38400 gives 3840 bytes a second. An explicit --bps above 0 goes before it, --bps
// 0 falls back to it, and a result of 0 means no cap.
void ChooseTiming(const DoorOptions& o, DoorSession& s) {
  s.timing.idle_ns = SecondsToNs(o.idle_seconds);
  s.timing.warning_ns = SecondsToNs(o.warning_seconds);
  // Negative means that the option was not given. Only then are the drop file's minutes read, so
  // their notes reach the log only when they count.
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
  s.farewell_hold_ns = SecondsToNs(o.farewell_hold_seconds);
}

}  // namespace

// Takes the caller from the drop file, lays the options over it, then picks line, screen and
// timing. ChooseLine must see the final comm type and handle, and SuitTheBbs must follow both
// ChooseLine and ChooseScreen, since it overrides the telnet and glyph settings they make.
std::optional<DoorSession> ResolveDoorSession(const DoorOptions& o, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  DoorSession s;
  if (o.anonymous && !o.drop_file.empty()) return fail("--anonymous goes with no drop file");
  if (!o.drop_file.empty()) {
    std::string why;
    auto drop = ReadDoor32Sys(o.drop_file, &why);
    if (!drop) return fail("the drop file " + o.drop_file + ": " + why);
    s.caller = *drop;
  } else if (!o.stdio && o.socket < 0 && o.connect.empty()) {
    return fail("needs a drop file, --stdio, --socket or --connect");
  }
  // A drop file may go with --connect; only the two options that name another line may not.
  if (!o.connect.empty() && (o.stdio || o.socket >= 0)) {
    return fail("--connect goes with neither --stdio nor --socket");
  }
  // Tested before --socket replaces the comm type, so a drop file with an unknown type is refused
  // even when its line would not be used.
  if (s.caller.comm_type != DropFile::kLocal && s.caller.comm_type != DropFile::kSerial &&
      s.caller.comm_type != DropFile::kTelnet) {
    return fail(o.drop_file + ": comm type " + std::to_string(s.caller.comm_type) +
                " is none of 0 (local), 1 (serial) and 2 (telnet)");
  }
  // Worked out while the caller still holds what the drop file said, before the options below
  // change the number, alias or handle.
  const Bbs bbs = o.drop_file.empty() ? Bbs::kUnknown : BbsOfDropFile(s.caller);
  // 0 counts as given here, whereas an empty alias on the next line leaves the drop file's name.
  if (o.user_number >= 0) s.caller.user_number = o.user_number;
  if (!o.alias.empty()) s.caller.alias = o.alias;
  // The form's own answers say who applied.
  if (o.anonymous && o.alias.empty()) s.caller.alias = "anonymous";
  s.anonymous = o.anonymous;
  // A descriptor from the command line takes the place of the drop file's handle and counts as
  // telnet, so UnusableHandle will insist on a socket.
  if (o.socket >= 0) {
    s.caller.comm_type = DropFile::kTelnet;
    s.caller.handle = o.socket;
  }
  std::string why;
  if (!ChooseLine(o, bbs, s, &why)) return fail(why);
  ChooseScreen(o, s);
  // Tells whether the drop file's or --socket's handle carries the call. If handle 7 was unusable
  // and the call moved to standard input, in_fd is 0 and this is false.
  const bool on_socket = o.connect.empty() && s.in_fd == s.caller.handle;
  SuitTheBbs(o, bbs, on_socket, s);
  // Read after SuitTheBbs, which may have turned telnet off; detection is asked for only on a
  // telnet line with the output left at "auto".
  s.detect = o.output == "auto" && s.telnet;
  ChooseTiming(o, s);
  s.answers = o.answers;
  return s;
}

}  // namespace door
