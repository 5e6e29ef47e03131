/*
 * Drives the door from both ends without a BBS or a real terminal: drop files and options are
 * resolved into sessions, caller bytes are decoded into keys, and text cells are rendered to bytes
 * that a simulated terminal draws and compares cell by cell. The screen tests feed that terminal
 * the output of Start first and then every Render in order, because Render sends differences from
 * what it sent before. Answer files, logs and caller directories are tried on the real file
 * system, under temporary names that carry the process id. Several tests change state of the whole
 * process, such as standard input, the file size limit or a signal handler, and later tests rely
 * on it being put back.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "door/backend.h"
#include "door/caller_dir.h"
#include "door/drop_file.h"
#include "door/keys.h"
#include "door/link.h"
#include "door/log.h"
#include "door/options.h"
#include "door/screen.h"
#include "forms/answer_file.h"
#include "host/ansi_bbs_encoder.h"
#include "host/disk_files.h"
#include "pc/cp437.h"
#include "pc/dac.h"
#include "pc/text_cells.h"
#include "support/ansi_screen.h"
#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

using host::DoorKeyDecoder;
using host::DoorScreen;
using host::DoorScreenMode;
using host::OutputMode;
using pc::KeyStroke;

TEST(DoorDropFile, ReadsEveryFieldWithEitherLineEnd) {
  // With CR LF, a reader that splits at LF alone would leave a CR at the end of the text fields,
  // giving "Countess\r" as the alias.
  for (const char* eol : {"\r\n", "\n"}) {
    std::string text;
    // The numbers all differ from one another, so two fields read in the wrong order cannot cancel
    // out.
    for (const char* line : {"2", "7", "115200", "Mystic 1.12", "42", "Ada Lovelace", "Countess",
                             "20", "37", "1", "3"}) {
      text += std::string(line) + eol;
    }
    const auto d = host::ParseDoor32Sys(text);
    ASSERT_TRUE(d.has_value()) << "line end " << (eol[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(d->comm_type, host::DropFile::kTelnet);
    EXPECT_EQ(d->handle, 7);
    EXPECT_EQ(d->baud, 115200);
    EXPECT_EQ(d->bbs_name, "Mystic 1.12");
    EXPECT_EQ(d->user_number, 42);
    EXPECT_EQ(d->real_name, "Ada Lovelace");
    EXPECT_EQ(d->alias, "Countess");
    EXPECT_EQ(d->security_level, 20);
    EXPECT_EQ(d->minutes_left, 37);
    EXPECT_EQ(d->emulation, 1);
    EXPECT_EQ(d->node, 3);
  }
}

TEST(DoorDropFile, ShortOrDamagedFiles) {
  // The comm type and the handle are enough. Fields after them that are missing come out as empty
  // text or 0.
  const auto short_file = host::ParseDoor32Sys("0\r\n0\r\n");
  ASSERT_TRUE(short_file.has_value());
  EXPECT_EQ(short_file->comm_type, host::DropFile::kLocal);
  EXPECT_EQ(short_file->alias, "");
  EXPECT_EQ(short_file->minutes_left, 0);
  // In turn: nothing at all, no handle, a comm type that is no number, and a handle that is no
  // number.
  for (const char* bad : {"", "2\r\n", "telnet\r\n5\r\n", "2\r\nfive\r\n"}) {
    EXPECT_FALSE(host::ParseDoor32Sys(bad).has_value()) << bad;
  }
  EXPECT_FALSE(host::ReadDoor32Sys("/nonexistent/DOOR32.SYS").has_value());
}

TEST(DoorCallerDir, NamesAreSafeBoundedAndNeverShared) {
  // Several of these would collide under a simple clean-up: a/b, a_b and a.b if odd characters
  // were replaced by one and the same, and the two long ones if they were merely cut. The number
  // of distinct names is checked against the number of handles below.
  const std::vector<std::string> handles = {"Countess",
                                            "a/b",
                                            "a_b",
                                            "a.b",
                                            "..",
                                            "../..",
                                            "/etc/passwd",
                                            "x\x01y",
                                            "x\ny",
                                            "\x1b[2J",
                                            std::string(200, 'z'),
                                            std::string(200, 'z') + "!",
                                            "",
                                            " ",
                                            "\xff\xfe",
                                            "."};
  std::set<std::string> names;
  for (const std::string& h : handles) {
    const std::string name = host::CallerDirName(0, h);
    EXPECT_EQ(name.find('/'), std::string::npos) << h;
    EXPECT_EQ(name.find(".."), std::string::npos) << h;
    EXPECT_NE(name, ".");
    // The 20 characters beyond the shortened handle leave room for the user number in front, the
    // dashes and the suffix behind.
    EXPECT_LE(name.size(), host::kCallerNameChars + 20) << h;
    // Printable ASCII without the space. Bytes from 0x80 up fail as well, whether char is signed
    // or not.
    for (char c : name) EXPECT_TRUE(c > 0x20 && c < 0x7f) << h;
    names.insert(name);
    EXPECT_EQ(name, host::CallerDirName(0, h)) << "the same caller comes back to the same place";
  }
  EXPECT_EQ(names.size(), handles.size());
  // The user number is part of the name, so two users with the same alias are kept apart.
  EXPECT_NE(host::CallerDirName(1, "Countess"), host::CallerDirName(2, "Countess"));
  // The start stays readable for the sysop; what follows the second dash is not fixed here.
  EXPECT_EQ(host::CallerDirName(42, "Countess").rfind("42-Countess-", 0), 0u);
}

TEST(DoorCallerDir, MakesTheDirectoryAndRefusesAFileInTheWay) {
  const auto base =
      std::filesystem::temp_directory_path() / ("qmdoor_dir_test_" + std::to_string(getpid()));
  // Process ids are reused, so an earlier run that was cut short may have left this directory
  // behind.
  std::filesystem::remove_all(base);
  std::string error;
  const std::string dir = host::MakeCallerDir(base.string(), "7-x-0", &error);
  ASSERT_FALSE(dir.empty()) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(host::MakeCallerDir(base.string(), "7-x-0", &error), dir) << "exists already";
  {
    // An ordinary file now has the name that the next call asks for as a directory.
    std::FILE* f = std::fopen((base / "file").c_str(), "w");
    std::fclose(f);
  }
  EXPECT_TRUE(host::MakeCallerDir(base.string(), "file", &error).empty());
  // The sysop's answers directory may be a link to one; a caller's may not.
  const auto linked = base.string() + "-link";
  std::filesystem::create_directory_symlink(base, linked);
  EXPECT_EQ(host::MakeCallerDir(linked, "7-x-0", &error), linked + "/7-x-0") << error;
  // The link points to a real directory inside the same base, so the refusal can only come from it
  // being a link, not from where it leads.
  std::filesystem::create_directory_symlink(base / "7-x-0", base / "8-y-0");
  EXPECT_TRUE(host::MakeCallerDir(base.string(), "8-y-0", &error).empty());
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_FALSE(host::EnterCallerDir((base / "8-y-0").string(), &error)) << "never through a link";
  // remove deletes the link itself and leaves its target, which remove_all then takes away.
  std::filesystem::remove(linked);
  std::filesystem::remove_all(base);
}

// Standard input replaced for as long as it lives.
class StdinAs {
 public:
  // The original input is duplicated first, because dup2 closes whatever descriptor 0 held and it
  // could not be brought back afterwards. The descriptor passed in still belongs to the caller,
  // who has to close it.
  explicit StdinAs(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinAs() {
    // dup2 closes the replacement on descriptor 0 and puts the original there, after which the
    // saved duplicate is no longer needed.
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  StdinAs(const StdinAs&) = delete;
  StdinAs& operator=(const StdinAs&) = delete;

 private:
  int saved_;
};

// Writes a drop file and resolves the session the door makes of it and its options.
class DropFileSession {
 public:
  // The name depends on the process id alone, so two of these alive at once would share one file.
  // Each call overwrites it, and one object serves a whole test.
  DropFileSession()
      : path_(std::filesystem::temp_directory_path() /
              ("qmdoor_options_" + std::to_string(getpid()) + ".sys")) {}
  ~DropFileSession() { std::filesystem::remove(path_); }
  // Runs the two stages the tests care about: the arguments are parsed into options, then options
  // and drop file are resolved into a session. Both stages report through the same error string.
  std::optional<host::DoorSession> operator()(const std::string& drop,
                                              std::vector<std::string> args,
                                              std::string* error = nullptr) const {
    // Opening with "wb" empties the file, so nothing of a longer earlier drop file remains, and
    // the line ends are written as given.
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(drop.data(), 1, drop.size(), f);
    std::fclose(f);
    // The drop file option goes in front, so a test's own arguments, including a closing flag
    // without a value, keep their place at the end.
    args.insert(args.begin(), {"-d", path_.string()});
    const auto options = host::ParseDoorOptions(args, error);
    EXPECT_TRUE(options.has_value());
    return host::ResolveDoorSession(*options, error);
  }

 private:
  std::filesystem::path path_;
};

// What the door makes of a drop file and its command line.
TEST(DoorOptions, DropFileAndCommandLineGiveTheSession) {
  const DropFileSession session;
  // A socket pair supplies a descriptor that is open and really is a socket, so its number can
  // stand in the drop file like one inherited from a BBS.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string open_fd = std::to_string(pair[0]);
  {
    const auto s = session(
        "2\r\n" + open_fd + "\r\n38400\r\nBBS\r\n9\r\nA B\r\nab\r\n1\r\n15\r\n1\r\n4\r\n", {});
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->telnet);
    EXPECT_EQ(s->in_fd, pair[0]);
    EXPECT_TRUE(s->detect) << "the terminal type chooses the screen";
    // 15 minutes are 900 seconds, or 900,000,000,000 ns. The LL makes the product 64 bits wide; as
    // int it would overflow.
    EXPECT_EQ(s->timing.time_left_ns, 15LL * 60 * 1'000'000'000);
    // A byte takes ten bits on a serial line, counting its start and stop bits, so 38400 baud
    // gives 3840 bytes a second.
    EXPECT_EQ(s->timing.bytes_per_second, 3840);
    EXPECT_EQ(s->caller.node, 4);
    EXPECT_EQ(s->timing.idle_ns, 300'000'000'000) << "below the common BBS idle limits";
    EXPECT_EQ(s->farewell_hold_ns, 3'000'000'000);
    EXPECT_TRUE(s->notes.empty());
  }
  {
    // Here the command line supplies what the first session took from the file or the defaults.
    // Naming an output turns detection off, 2.5 is a number of seconds, and a baud rate of 0 gives
    // a byte rate of 0.
    const auto s = session("2\r\n" + open_fd + "\r\n0\r\n",
                           {"--time-left", "2.5", "--output", "ansi", "--no-telnet",
                            "--safe-glyphs", "--farewell-hold", "0.5"});
    ASSERT_TRUE(s.has_value());
    EXPECT_FALSE(s->telnet);
    EXPECT_FALSE(s->detect);
    EXPECT_EQ(s->mode.output, OutputMode::kAnsiBbs);
    EXPECT_TRUE(s->mode.ansi.safe_glyphs);
    EXPECT_EQ(s->timing.time_left_ns, 2'500'000'000);
    EXPECT_EQ(s->timing.bytes_per_second, 0);
    EXPECT_EQ(s->farewell_hold_ns, 500'000'000);
  }
  {
    // Comm type 0 is a local session: it uses descriptors 0 and 1. The utf8 output starts out as
    // true colour.
    const auto s = session("0\r\n0\r\n", {"--alias", "Zed", "--output", "utf8"});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->in_fd, 0);
    EXPECT_EQ(s->out_fd, 1);
    EXPECT_FALSE(s->telnet);
    EXPECT_EQ(s->mode.output, OutputMode::kTrueColor);
    EXPECT_EQ(s->caller.alias, "Zed");
    EXPECT_EQ(s->timing.time_left_ns, 0) << "no minutes, no limit";
  }
  // The descriptor is a good one, so the comm type is the single thing wrong with these files.
  for (const char* comm : {"3", "7", "-1"}) {
    std::string error;
    EXPECT_FALSE(session(std::string(comm) + "\r\n" + open_fd + "\r\n", {}, &error).has_value())
        << "comm type " << comm;
    EXPECT_NE(error.find("comm type"), std::string::npos) << error;
  }
  close(pair[0]);
  close(pair[1]);
  std::string error;
  for (const char* bad : {"--idle", "--farewell-hold"}) {
    EXPECT_FALSE(host::ParseDoorOptions({bad, "soon"}, &error).has_value()) << bad;
  }
  // Each option is the last argument, so no word is left to serve as its value.
  for (const char* bad : {"--idle", "--output", "--connect", "--log", "--farewell-hold"}) {
    EXPECT_FALSE(host::ParseDoorOptions({bad}, &error).has_value()) << bad << " without a value";
  }
  EXPECT_FALSE(host::ParseDoorOptions({"--output", "rip"}, &error).has_value());
  // With neither a drop file nor any option there is no way to reach a caller. The error has to
  // offer one.
  EXPECT_FALSE(host::ResolveDoorSession(host::DoorOptions{}, &error).has_value());
  EXPECT_NE(error.find("--connect"), std::string::npos) << error;
}

// A BBS that cannot hand its socket over writes a handle the door cannot use
// and runs the door on a pseudo-terminal or pipes: the door takes standard
// input and output, and says why. With nothing there either, it says how to
// start it.
TEST(DoorOptions, AHandleThatCannotCarryTheCallerFallsBackToStandardIo) {
  const DropFileSession session;
  // An open descriptor that is neither a socket nor a pipe nor a terminal. It serves twice: as a
  // useless handle in the drop file, and as a standard input that leads to no caller.
  const int file = open("/dev/null", O_RDWR);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Three ways for a telnet handle to fail, and one for a serial handle. Descriptors are handed
  // out from the lowest free number, so 987 is not expected to be open here.
  const struct {
    std::string drop;
    const char* reason;
  } cases[] = {
      {"2\r\n-1\r\n", "handle -1 names no descriptor"},
      {"2\r\n987\r\n", "987 is not open"},
      {"2\r\n" + std::to_string(file) + "\r\n", "is not a socket"},
      {"1\r\n987\r\n", "987 is not open"},
  };
  for (const auto& c : cases) {
    {
      // The pipe plays the standard input a BBS would have set up. The enclosing braces end this
      // replacement before /dev/null takes its place below.
      const StdinAs in(pipe_fds[0]);
      const auto s = session(c.drop, {});
      ASSERT_TRUE(s.has_value()) << c.drop;
      EXPECT_EQ(s->in_fd, 0);
      EXPECT_EQ(s->out_fd, 1);
      EXPECT_FALSE(s->telnet) << "the BBS speaks telnet with the caller itself";
      // A single note has to hold both the reason the handle was refused and what is used instead.
      ASSERT_EQ(s->notes.size(), 1u);
      EXPECT_NE(s->notes[0].find(c.reason), std::string::npos) << s->notes[0];
      EXPECT_NE(s->notes[0].find("standard input"), std::string::npos) << s->notes[0];
    }
    // The same drop file again, now with nothing usable to fall back on. The reason must survive
    // into the error, next to the options that would help.
    const StdinAs in(file);
    std::string error;
    EXPECT_FALSE(session(c.drop, {}, &error).has_value()) << "no way to the caller: " << c.drop;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find("--stdio"), std::string::npos) << error;
    EXPECT_NE(error.find("--connect"), std::string::npos) << error;
  }
  {
    // Standard input is a working pipe here, so falling back would be possible. The refusal
    // therefore comes from --socket having been given.
    const StdinAs in(pipe_fds[0]);
    std::string error;
    EXPECT_FALSE(session("2\r\n-1\r\n", {"--socket", std::to_string(file)}, &error).has_value())
        << "a --socket that is no socket is an error, not a reason to guess";
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
  }
  // A serial line is no socket, and needs none.
  const auto serial = session("1\r\n" + std::to_string(file) + "\r\n", {});
  ASSERT_TRUE(serial.has_value());
  EXPECT_EQ(serial->in_fd, file);
  EXPECT_TRUE(serial->notes.empty());
  close(file);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// --connect: the door dials the BBS's temporary port; plain bytes unless
// --telnet; the caller still comes from the drop file.
TEST(DoorOptions, ConnectBackDialsTheBbsPort) {
  // The address is zeroed, so the port is 0 and the kernel picks a free one at bind. getsockname
  // then tells which, and no fixed port can clash with another process.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  const DropFileSession session;
  // The drop file says comm type 2 in both rounds. Even so, telnet is off on a connection the door
  // dialled itself until the flag asks for it.
  for (const bool telnet : {false, true}) {
    std::vector<std::string> args = {"--connect", "localhost:" + port};
    if (telnet) args.push_back("--telnet");
    std::string error;
    // The handle of -1 would normally cause the fall back to standard input. With --connect it is
    // not even worth a note, as the count of one below shows.
    const auto s = session("2\r\n-1\r\n0\r\nBBS\r\n5\r\nR\r\nCaller Five\r\n", args, &error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_EQ(s->telnet, telnet);
    EXPECT_EQ(s->caller.alias, "Caller Five");
    EXPECT_EQ(s->in_fd, s->out_fd);
    // The connection is already made: the kernel completes it into the listen queue before accept
    // is called. That lets one thread play both the door and the BBS.
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0) << "the door connected";
    ASSERT_EQ(write(s->out_fd, "hi", 2), 2);
    char got[2] = {};
    EXPECT_EQ(read(peer, got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "hi");
    ASSERT_FALSE(s->notes.empty());
    EXPECT_NE(s->notes[0].find("127.0.0.1:" + port), std::string::npos) << s->notes[0];
    EXPECT_EQ(s->notes.size(), 1u) << "loopback needs no warning";
    close(peer);
    // in_fd and out_fd are the same socket, so it is closed once.
    close(s->in_fd);
  }
  close(listener);
  std::string error;
  // The listener is closed but its port number is still known, so dialling it is refused.
  const auto refused = session("2\r\n-1\r\n", {"--connect", "127.0.0.1:" + port}, &error);
  EXPECT_FALSE(refused.has_value()) << "nobody listens any more";
  EXPECT_NE(error.find("127.0.0.1:" + port), std::string::npos) << error;
  // In turn: no colon, no host, port 0, a port above 65535, characters after the number, and no
  // number.
  for (const char* bad : {"nohost", ":1", "h:0", "h:70000", "h:1x", "h:"}) {
    EXPECT_FALSE(session("2\r\n-1\r\n", {"--connect", bad}, &error).has_value()) << bad;
    EXPECT_NE(error.find("HOST:PORT"), std::string::npos) << bad << ": " << error;
  }
  // Each option is valid on its own, so parsing succeeds. That the two exclude each other comes
  // out when the session is resolved.
  const auto both = host::ParseDoorOptions({"--stdio", "--connect", "h:1"}, &error);
  ASSERT_TRUE(both.has_value());
  EXPECT_FALSE(host::ResolveDoorSession(*both, &error).has_value());
}

// A log file: the time, the process and the node on every line, and nothing
// a caller typed can start a line of its own or reach the sysop's terminal.
TEST(DoorLog, AppendsOneLineAnEventToAFile) {
  // A line is put in the file before the log opens it. Finding it again as the first of three
  // shows that opening appends and does not truncate.
  const auto path =
      std::filesystem::temp_directory_path() / ("qmdoor_log_" + std::to_string(getpid()) + ".log");
  { std::ofstream(path) << "an earlier line\n"; }
  std::string error;
  ASSERT_TRUE(host::DoorLog::Open(path.string(), &error)) << error;
  EXPECT_EQ(host::DoorLog::Destination(), path.string());
  host::DoorLog::SetNode(3);
  // The newline and the Esc in the argument each become a question mark, so the forged entry stays
  // inside its own line and "[2J" is left as harmless text. The quotes come from the format and
  // are kept.
  host::DoorLog::Line("terminal \"%s\", %s", "xterm\n2026-01-01 qmdoor[1] node 9: forged\x1b[2J",
                      "ANSI-BBS");
  host::DoorLog::Line("exit code %d", 0);
  // The log is still open at this point, so finding the lines shows that they reach the file as
  // they are written and not at exit.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "an earlier line");
  // Date, time and zone offset, then the process id and node. The id is spliced in between two raw
  // strings, and group 1 captures the message. regex_match must cover the whole line, so stray
  // text at either end fails.
  const std::regex line_format(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[-+]\d{4} qmdoor\[)" +
                               std::to_string(getpid()) + R"(\] node 3: (.*))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[1], m, line_format)) << lines[1];
  EXPECT_EQ(m[1].str(), "terminal \"xterm?2026-01-01 qmdoor[1] node 9: forged?[2J\", ANSI-BBS");
  ASSERT_TRUE(std::regex_match(lines[2], m, line_format)) << lines[2];
  EXPECT_EQ(m[1].str(), "exit code 0");
  EXPECT_FALSE(host::DoorLog::Open("/nonexistent/dir/qm.log", &error));
  EXPECT_NE(error.find("/nonexistent/dir/qm.log"), std::string::npos) << error;
  std::filesystem::remove(path);
}

TEST(DoorScreenMode, TheTerminalTypeChoosesTheScreen) {
  const DoorScreenMode bbs{}, with_palette{OutputMode::kAnsiBbsPalette, {}};
  // The base mode says whether palette changes are allowed before the type is known. An xterm with
  // that base gets its own kind of palette output, and a plain ANSI type keeps the base as it was.
  // Neither capitals nor an unknown name before "-direct" stop a match.
  struct Case {
    const char* type;
    DoorScreenMode base;
    OutputMode output;
  } cases[] = {
      {"ANSI", bbs, OutputMode::kAnsiBbs},
      {"", bbs, OutputMode::kAnsiBbs},
      {"VT100", bbs, OutputMode::kAnsiBbs},
      {"SyncTERM", bbs, OutputMode::kAnsiBbsPalette},
      {"XTERM-256COLOR", bbs, OutputMode::kTrueColor},
      {"tmux-256color", bbs, OutputMode::kTrueColor},
      {"screen", bbs, OutputMode::kTrueColor},
      {"foo-direct", bbs, OutputMode::kTrueColor},
      {"xterm", with_palette, OutputMode::kPaletteOsc},
      {"ANSI", with_palette, OutputMode::kAnsiBbsPalette},
  };
  for (const Case& c : cases) {
    const DoorScreenMode m = host::ModeForTerminalType(c.type, c.base);
    EXPECT_EQ(m.output, c.output) << c.type;
  }
}

// For the door the answer file is filled under a temporary name and renamed
// into place at Close; without the option it is written where it belongs.
TEST(DoorAnswerFile, RenamedIntoPlaceOnlyWhenAsked) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qmdoor_answer_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "QM_TEST.APP").string();
  // Sorted because directory_iterator gives its entries in no particular order.
  auto entries = [&dir] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const bool rename : {false, true}) {
    {
      // The writer is destroyed at the end of these braces, so the later checks see what is left
      // once it is completely done.
      qm::AppWriter w;
      w.UseFiles(qmtest::Disk());
      w.SetRenameIntoPlace(rename);
      ASSERT_TRUE(w.Create(name));
      w.Append(std::string(300, 'x'));  // more than the buffer: bytes reach the disk
      const auto during = entries();
      // One entry in both modes: the temporary file stands in place of the real name, not beside
      // it.
      ASSERT_EQ(during.size(), 1u);
      if (rename) {
        EXPECT_NE(during[0], "QM_TEST.APP") << "no half file under the real name";
      } else {
        EXPECT_EQ(during[0], "QM_TEST.APP");
      }
      EXPECT_TRUE(w.Close());
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"QM_TEST.APP"});
    EXPECT_EQ(std::filesystem::file_size(name), 300u);
    std::filesystem::remove(name);
  }
  std::filesystem::remove_all(dir);
}

// The door's answer files: a new file never replaces one already there,
// whatever stands in the way, and a failed write leaves nothing behind.
TEST(DoorAnswerFile, NeverReplacesNeverFollowsAndDropsAFailedWrite) {
  namespace fs = std::filesystem;
  using qm::AnswerStatus;
  // The stream closes within the statement, so the bytes are on file before the next step looks at
  // them.
  auto put = [](const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  };
  // One run of the writer. before prepares the directory and uses relative names, so it must run
  // after the temporary directory is entered. want lists everything the directory should hold at
  // the end, which also catches leftover temporary files.
  struct Case {
    const char* what;
    std::function<void()> before;
    bool complete;
    std::size_t bytes;  // written by the new run
    // Bounds the size of a file this process may write. The row with 200 makes a write of 300
    // bytes fail, which plays the part of a full disk.
    rlim_t file_size_limit;
    AnswerStatus want_status;
    std::string want_path;                                  // the report's
    std::vector<std::pair<std::string, std::string>> want;  // every entry and its bytes
  };
  // Target of the planted links, kept outside the test directory. If a write went through a link,
  // this file would change.
  const std::string outside =
      (fs::temp_directory_path() / ("qm_outside_" + std::to_string(getpid()))).string();
  const std::string n300(300, 'n');
  // The wanted entries are in byte order, since the found ones are sorted before comparing. '-'
  // comes before '.', so QM_DIST-2.APP stands ahead of QM_DIST.APP.
  const std::vector<Case> cases = {
      {"an empty directory",
       [] {},
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST.APP",
       {{"QM_DIST.APP", n300}}},
      {"an earlier complete file",
       [&] { put("QM_DIST.APP", "old"); },
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST-2.APP",
       {{"QM_DIST-2.APP", n300}, {"QM_DIST.APP", "old"}}},
      {"two earlier files",
       [&] {
         put("QM_DIST.APP", "one");
         put("QM_DIST-2.APP", "two");
       },
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST-3.APP",
       {{"QM_DIST-2.APP", "two"}, {"QM_DIST-3.APP", n300}, {"QM_DIST.APP", "one"}}},
      {"a half form after a complete one",
       [&] { put("QM_DIST.APP", "old"); },
       false,
       300,
       RLIM_INFINITY,
       AnswerStatus::kPartial,
       "QM_DIST-2.APP",
       {{"QM_DIST-2.APP", n300}, {"QM_DIST.APP", "old"}}},
      {"a full disk after a complete file",
       [&] { put("QM_DIST.APP", "old"); },
       true,
       300,
       200,
       AnswerStatus::kFailed,
       "QM_DIST.APP",
       {{"QM_DIST.APP", "old"}}},
      {"a link planted at the name",
       [&] { fs::create_symlink(outside, "QM_DIST.APP"); },
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST-2.APP",
       {{"QM_DIST-2.APP", n300}, {"QM_DIST.APP", "(link)"}}},
      {"a link planted at the old temporary name",
       [&] { fs::create_symlink(outside, "QM_DIST.APP." + std::to_string(getpid()) + ".tmp"); },
       true,
       300,
       RLIM_INFINITY,
       AnswerStatus::kComplete,
       "QM_DIST.APP",
       {{"QM_DIST.APP", n300}, {"QM_DIST.APP." + std::to_string(getpid()) + ".tmp", "(link)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for every case, so a change made by one cannot show up in the next.
    put(outside, "outside");
    {
      qmtest::ScopedTempDir dir;
      c.before();
      std::vector<qm::AnswerReport> reports;
      {
        qm::AppWriter w;
        w.UseFiles(qmtest::Disk());
        w.SetRenameIntoPlace(true);
        w.SetNeverReplace(true);
        w.SetReports(&reports);
        // The old limit is kept for putting back. Only the soft limit is lowered: an ordinary
        // process may raise that again up to the hard limit, but could not raise the hard one.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = c.file_size_limit;
        setrlimit(RLIMIT_FSIZE, &limit);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored the write fails with an error instead, and the writer can deal with it.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);  // as qmdoor does
        ASSERT_TRUE(w.Create("QM_DIST.APP"));
        w.Append(std::string(c.bytes, 'n'));
        if (c.complete) w.MarkComplete();
        // The return value is not looked at, because the report carries the outcome, failure
        // included.
        w.Close();
        // Restored at once, since the limit counts for every file the process writes, including a
        // test report.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
      }
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].status, c.want_status);
      EXPECT_EQ(reports[0].path, c.want_path);
      // A reason is present exactly when the run failed: both sides are false for a failure and
      // true otherwise.
      EXPECT_EQ(reports[0].reason.empty(), c.want_status != AnswerStatus::kFailed);
      std::vector<std::pair<std::string, std::string>> got;
      for (const auto& e : fs::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        // A link is noted as such and not read, because reading would follow it and show the bytes
        // of the file outside.
        got.emplace_back(name, e.is_symlink() ? "(link)" : qmtest::ReadFileBytes(name));
      }
      if (c.want_status != AnswerStatus::kFailed) {
        // symlink_status looks at the entry itself. Whatever the umask, other users must have no
        // permission at all on an answer file.
        EXPECT_EQ(fs::symlink_status(c.want_path).permissions() & fs::perms::others_all,
                  fs::perms::none);
      }
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.want);
    }
    EXPECT_EQ(qmtest::ReadFileBytes(outside), "outside") << "nothing written through a link";
  }
  fs::remove(outside);
}

// Two nodes finishing at the same instant get two names, whether the file
// system takes the no-replace flag or only links (NFS).
TEST(DoorAnswerFile, WritersAtOnceNeverShareANameEitherWay) {
  namespace fs = std::filesystem;
  using Way = host::DiskFiles::NoReplaceWay;
  for (const auto way : {Way::kRenameFlag, Way::kLink}) {
    qmtest::ScopedTempDir dir;
    // Four threads with 25 files each make 100. The first file gets the plain name and the second
    // one -2, so without gaps the last is QM_DIST-100.APP, which is checked at the end.
    constexpr int kWriters = 4, kFiles = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
      // t is captured by value because the loop goes on changing it while the thread runs.
      writers.emplace_back([t, way] {
        for (int i = 0; i < kFiles; ++i) {
          // Gives names such as t2_17, which no other thread or round uses. The name is also
          // written as the content, so 100 distinct contents later mean that no file was
          // overwritten.
          std::string tmp = "t";
          tmp.append(std::to_string(t)).append("_").append(std::to_string(i));
          std::ofstream(tmp, std::ios::binary) << tmp;
          int error = 0;
          host::DiskFiles disk(way);
          EXPECT_FALSE(qm::PlaceWithoutReplacing(disk, tmp, "QM_DIST.APP", &error).empty());
        }
      });
    }
    // All writers must be finished before the directory is listed, or temporary files would still
    // be in it.
    for (auto& w : writers) w.join();
    std::set<std::string> contents;
    int files = 0;
    for (const auto& e : fs::directory_iterator(".")) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.rfind("QM_DIST", 0), 0u) << name << ": nothing left under a temporary name";
      contents.insert(qmtest::ReadFileBytes(name));
      ++files;
    }
    EXPECT_EQ(files, kWriters * kFiles);
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(kWriters * kFiles)) << "none overwritten";
    EXPECT_TRUE(fs::exists("QM_DIST.APP") && fs::exists("QM_DIST-100.APP"));
  }
}

// A row of the key table. Feeding the pieces separately shows what the decoder remembers between
// two reads of the connection.
struct KeyCase {
  const char* name;
  std::vector<std::string> feeds;  // arriving one after another
  std::vector<KeyStroke> want;
  bool utf8 = false;
};

TEST(DoorKeys, CallerBytesBecomeBiosKeys) {
  // A key is its character followed by its scan code. Keys without a character, such as the
  // arrows, have 0 as the first number.
  const KeyStroke enter{13, 0x1C}, bs{8, 0x0E}, up{0, 72}, down{0, 80}, left{0, 75}, right{0, 77},
      home{0, 71}, end{0, 79}, del{0, 83}, a{'a', 0x1E};
  // A CR gives Enter at once, and an LF or NUL after it is dropped even when it arrives in the
  // next read. Strings with a NUL are built with their length, as a plain literal would end there.
  // In the last two rows C3 A9 is é, which is 0x82 in CP437; no scan code goes with it.
  const KeyCase cases[] = {
      {"CR", {"\r"}, {enter}},
      {"CR LF", {"\r\n"}, {enter}},
      {"CR NUL", {std::string("\r\0", 2)}, {enter}},
      {"CR then LF later", {"\r", "\n"}, {enter}},
      {"lone LF", {"\n"}, {enter}},
      {"two Enters", {"\r\n\r\n"}, {enter, enter}},
      {"CR CR", {"\r\r"}, {enter, enter}},
      {"Backspace 8 and 127", {"\x08\x7f"}, {bs, bs}},
      {"ANSI arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {up, down, right, left}},
      {"VT100 application arrows", {"\x1bOA\x1bOB"}, {up, down}},
      {"split sequence", {"\x1b", "[", "B"}, {down}},
      {"xterm Ctrl-Up is the PC's", {"\x1b[1;5A"}, {{0, 0x8D}}},
      {"Home End Delete", {"\x1b[H\x1b[F\x1b[3~\x1b[1~\x1b[4~"}, {home, end, del, home, end}},
      {"Ctrl-\\ and the lock keys stay with the caller", {"\x1c\x1b[18~a"}, {a}},
      {"CR NUL split", {"\r", std::string("\0", 1), "a"}, {enter, a}},
      {"unknown sequence swallowed", {"\x1b[99zq"}, {{'q', 0x10}}},
      {"letters", {"a"}, {a}},
      {"CP437 byte passes", {"\x82"}, {{0x82, 0}}},
      {"UTF-8 becomes CP437", {"\xc3\xa9"}, {{0x82, 0}}, true},
      {"UTF-8 split", {"\xc3", "\xa9"}, {{0x82, 0}}, true},
  };
  for (const KeyCase& c : cases) {
    DoorKeyDecoder d(c.utf8);
    std::vector<KeyStroke> got;
    for (const std::string& f : c.feeds) {
      d.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), 0, got);
    }
    // Lets the wait for the rest of a sequence run out, so an Esc still held back would appear as
    // a key and spoil the comparison.
    d.Expire(DoorKeyDecoder::kEscapeTimeoutNs, got);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(DoorKeys, LoneEscWaitsBrieflyForTheRestOfASequence) {
  DoorKeyDecoder d;
  std::vector<KeyStroke> got;
  // The Esc arrives at time 1000 and is held back, because it may be the first byte of an arrow
  // key.
  d.Feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, 1000, got);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(d.Deadline(), 1000 + DoorKeyDecoder::kEscapeTimeoutNs);
  // One nanosecond early gives nothing, and the deadline itself gives the Esc key. After that the
  // deadline is -1, which means that nothing is pending.
  d.Expire(1000 + DoorKeyDecoder::kEscapeTimeoutNs - 1, got);
  EXPECT_TRUE(got.empty());
  d.Expire(1000 + DoorKeyDecoder::kEscapeTimeoutNs, got);
  EXPECT_EQ(got, (std::vector<KeyStroke>{{27, 0x01}}));
  EXPECT_EQ(d.Deadline(), -1);
}

// A screen that uses every text colour, bright foregrounds, the block glyphs
// and the bottom-right cell.
pc::TextCells Sample() {
  pc::TextCells cells;
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      // Each row starts 7 further on than the one above, so glyphs and colours do not line up in
      // columns. For cell 1,1 n is 8: the glyph is '9', the foreground 8/3 = 2 and the background
      // 8/5 = 1, giving attribute 0x12.
      const int n = x + y * 7;
      cells.Char(x, y) = static_cast<uint8_t>("AbZ\xdb\xb1\xc4\xfa 9"[n % 9]);
      // The background stays within 0 to 7, so the top bit of the attribute is never set in this
      // pattern.
      cells.Attr(x, y) = static_cast<uint8_t>(((n / 3) % 16) | (((n / 5) % 8) << 4));
    }
  }
  // Writing the last cell is what makes a terminal wrap and scroll, so it gets a visible glyph and
  // colour of its own.
  cells.Char(80, 25) = 'E';
  cells.Attr(80, 25) = 0x1E;
  return cells;
}

// unseen: glyphs whose cells are not checked (nothing to say what the terminal
// shows there); drawn_as: the glyph the terminal is meant to show for one.
void ExpectShows(const qmtest::AnsiScreen& term, const pc::TextCells& cells, const char* what,
                 bool (*unseen)(uint8_t) = nullptr, uint8_t (*drawn_as)(uint8_t) = nullptr) {
  // Checked first because a single scroll moves every row and would explain all the wrong cells
  // that follow.
  EXPECT_EQ(term.scrolls(), 0) << what;
  int wrong = 0;
  for (int y = 1; y <= pc::kRows; ++y) {
    for (int x = 1; x <= pc::kColumns; ++x) {
      const uint8_t ch = cells.Char(x, y), attr = cells.Attr(x, y);
      if (unseen != nullptr && unseen(ch)) continue;
      const auto& c = term.At(x, y);
      const bool blank = ch == ' ';
      // The foreground of a blank and the background of a full block never show.
      const uint8_t glyph = drawn_as != nullptr ? drawn_as(ch) : ch;
      // Compares what a viewer could see. A space passes with any foreground and a full block with
      // any background, which leaves the encoder free to skip colour changes that make no
      // difference.
      const bool ok = c.glyph == pc::kCp437ToUnicode[glyph] &&
                      (glyph == 0xdb || c.bg == qmtest::AnsiScreen::AnsiColorOf((attr >> 4) & 7)) &&
                      (blank || c.fg == qmtest::AnsiScreen::AnsiColorOf(attr & 15));
      // Every wrong cell is counted but just the first three are reported, as one slip of the
      // cursor could otherwise print up to 2000 messages.
      if (!ok && ++wrong <= 3) {
        ADD_FAILURE() << what << ": cell " << x << "," << y << " holds " << int{ch} << " shows U+"
                      << std::hex << static_cast<uint32_t>(c.glyph);
      }
    }
  }
}

TEST(DoorScreen, DrawsEveryCellInBothCharsetsWithoutScrolling) {
  const pc::TextCells cells = Sample();
  const pc::Dac dac;
  for (bool utf8 : {false, true}) {
    // The two charsets are reached through two output modes, and the simulated terminal has to be
    // told the same charset or it would misread the bytes.
    DoorScreen screen({utf8 ? OutputMode::kPaletteOsc : OutputMode::kAnsiBbs, {}});
    qmtest::AnsiScreen term(utf8);
    term.Feed(screen.Start());
    const std::string out = screen.Render(cells, dac);
    term.Feed(out);
    ExpectShows(term, cells, utf8 ? "UTF-8" : "CP437");
    if (!utf8) {
      EXPECT_NE(out.find('\xdb'), std::string::npos) << "CP437 bytes as they are";
      EXPECT_EQ(out.find("\xe2\x96"), std::string::npos) << "no UTF-8 in ANSI-BBS";
      EXPECT_NE(out.find("\x1b[1;"), std::string::npos) << "bold for bright foregrounds";
    }
    EXPECT_EQ(out.find("\x1b[26"), std::string::npos) << "no row 26";
    // The screen remembers what it has sent. Output from Render must therefore always be
    // delivered: a lost piece would not be sent again until its cells change.
    EXPECT_EQ(screen.Render(cells, dac), "") << "nothing changed, nothing sent";
  }
}

TEST(DoorScreen, SendsOnlyWhatChanged) {
  pc::TextCells cells = Sample();
  const pc::Dac dac;
  DoorScreen screen({});
  qmtest::AnsiScreen term;
  term.Feed(screen.Start());
  term.Feed(screen.Render(cells, dac));
  // Two neighbouring cells, one change of brightness alone (0x08 is the intensity bit) and the
  // last cell of the screen.
  cells.Char(40, 12) = 'Q';
  cells.Char(41, 12) = 'R';
  cells.Attr(10, 3) = static_cast<uint8_t>(cells.Attr(10, 3) ^ 0x08);
  cells.Char(80, 25) = 'F';
  const std::string out = screen.Render(cells, dac);
  // Four cells out of 2000 have changed. 80 bytes leave room for moving the cursor and setting
  // colours, but not for redrawing even one row with its colours.
  EXPECT_LT(out.size(), 80u);
  term.Feed(out);
  ExpectShows(term, cells, "after small changes");
}

TEST(DoorScreen, NoControlBytesReachTheTerminalAsGlyphs) {
  pc::TextCells cells;
  const uint8_t controls[] = {7, 8, 9, 10, 12, 13, 27};
  // Puts the seven codes side by side at the start of the first row.
  for (int i = 0; i < 7; ++i) cells.Char(1 + i, 1) = controls[i];
  DoorScreen screen({});
  const std::string out = screen.Render(cells, pc::Dac());
  for (uint8_t c : controls) {
    // Esc has to occur in the output, since it begins the cursor and colour sequences. It is
    // checked by counting instead: there must be as many Esc bytes as there are Esc-bracket pairs.
    if (c == 27) continue;
    EXPECT_EQ(out.find(static_cast<char>(c)), std::string::npos) << int{c};
  }
  std::size_t escapes = 0;
  for (char c : out) escapes += c == '\x1b';
  std::size_t csi = 0;
  for (std::size_t p = out.find("\x1b["); p != std::string::npos; p = out.find("\x1b[", p + 1))
    ++csi;
  EXPECT_EQ(escapes, csi) << "every Esc starts a sequence";
}

// The glyphs whose codes a terminal may take as controls: 1 to 31 and 127. 0 is left out because
// it is drawn as a space.
bool InControlRange(uint8_t ch) {
  return (ch > 0 && ch < 0x20) || ch == 0x7F;
}

// Random frames over a screen with the glyphs of the control range among the
// rest (the menu's arrows among them). Behind a BBS that hands those bytes on
// as controls, the caller's terminal draws nothing for them and stays put:
// every other cell must still be right, frame after frame. With --safe-glyphs
// no control byte is sent at all and every cell shows its stand-in.
TEST(DoorScreen, NoDriftBehindATranscodingBbs) {
  for (const bool safe : {false, true}) {
    // The fixed seed gives the same frames on every run, so a failure comes back at the same
    // frame.
    std::mt19937 rng(16);
    pc::TextCells cells;
    const pc::Dac dac;
    DoorScreenMode mode;
    mode.ansi.safe_glyphs = safe;
    DoorScreen screen(mode);
    qmtest::AnsiScreen term;
    term.DropControls();
    term.Feed(screen.Start());
    // 0x18 and 0x19 are the up and down arrows. They are followed by ordinary text, which would
    // move sideways if the encoder wrongly counted on the arrows advancing the cursor.
    const std::string menu_row = "\x18\x19 choose \xfa Enter apply \xfa Esc leave";
    for (std::size_t i = 0; i < menu_row.size(); ++i) {
      cells.Char(static_cast<int>(21 + i), 11) = static_cast<uint8_t>(menu_row[i]);
      cells.Attr(static_cast<int>(21 + i), 11) = 0x1F;
    }
    std::string sent;
    for (int frame = 0; frame < 40; ++frame) {
      // 120 random changes leave most of the 2000 cells alone, so after the first frame the output
      // consists of many short pieces with cursor moves between them, where drift would show.
      for (int n = 0; n < 120; ++n) {
        const int x = 1 + static_cast<int>(rng() % 80), y = 1 + static_cast<int>(rng() % 25);
        // One number decides everything about the cell. When it divides by 4 the glyph is from 1
        // to 31, otherwise from 1 to 254: 400 gives 1 + 100 % 31 = 8, and 401 gives 1 + 100 = 101,
        // the letter e.
        const uint32_t r = rng();
        // (Not 0 or 255: blanks, drawn as spaces.)
        cells.Char(x, y) = static_cast<uint8_t>(r % 4 == 0 ? 1 + r / 4 % 31 : 1 + r / 4 % 254);
        // 0x7F would come up about once in 250 cells by chance, so it is forced into one of seven.
        if (r % 7 == 0) cells.Char(x, y) = 0x7F;
        // Uses higher bits than the glyph mostly depends on. All eight attribute bits can be set
        // here, but the comparison looks at just three for the background.
        cells.Attr(x, y) = static_cast<uint8_t>(r >> 16);
      }
      const std::string out = screen.Render(cells, dac);
      sent += out;
      term.Feed(out);
      const std::string what = (safe ? "safe glyphs, frame " : "frame ") + std::to_string(frame);
      if (safe) {
        ExpectShows(term, cells, what.c_str(), nullptr, host::PrintableStandIn);
      } else {
        ExpectShows(term, cells, what.c_str(), InControlRange);
      }
      // A wrong cell stays wrong until it is drawn again, so the following frames would mostly
      // repeat the same failure.
      if (HasFailure()) return;
    }
    if (safe) {
      // Checks the bytes of all the frames together. Esc is let through because it starts the
      // screen sequences.
      for (char c : sent) {
        EXPECT_FALSE(InControlRange(static_cast<uint8_t>(c)) && c != '\x1b') << int{c};
      }
    }
  }
}

TEST(DoorScreen, EveryStandInIsPrintable) {
  for (int ch = 1; ch < 256; ++ch) {
    const uint8_t s = host::PrintableStandIn(static_cast<uint8_t>(ch));
    EXPECT_FALSE(InControlRange(s)) << ch;
    if (!InControlRange(static_cast<uint8_t>(ch))) {
      EXPECT_EQ(s, ch) << "only the control range is stood in for";
    }
  }
  // The four arrows keep their direction in plain characters: up, down, right and left. Code 7,
  // the bullet, becomes the small dot 0xF9, which lies above the control range.
  EXPECT_EQ(host::PrintableStandIn(0x18), '^');
  EXPECT_EQ(host::PrintableStandIn(0x19), 'v');
  EXPECT_EQ(host::PrintableStandIn(0x1A), '>');
  EXPECT_EQ(host::PrintableStandIn(0x1B), '<');
  EXPECT_EQ(host::PrintableStandIn(0x07), 0xF9);
  EXPECT_EQ(host::PrintableStandIn(0x09), 'o');
}

// Output handed to the connection in pieces of at most kMaxWrite bytes, none
// of which ends inside a UTF-8 character: a BBS that decodes every read on its
// own decodes each piece whole.
TEST(DoorLink, WritesEndOnWholeCharacters) {
  // The result is a length: the longest start of the text that fits the limit and ends on a whole
  // character. Three bytes with a limit of 8 are taken whole.
  EXPECT_EQ(host::WholeCharacterPiece("abc", 8), 3u);
  EXPECT_EQ(host::WholeCharacterPiece("abcdefgh", 4), 4u);
  EXPECT_EQ(host::WholeCharacterPiece("ab\xc3\xa9", 3), 2u) << "é split after its first byte";
  EXPECT_EQ(host::WholeCharacterPiece("a\xe2\x96\x91", 3), 1u) << "░";
  // Four bytes would hold the letter and three quarters of the emoji, so the cut goes back to just
  // after the letter.
  EXPECT_EQ(host::WholeCharacterPiece("a\xf0\x9f\x98\x80", 4), 1u);
  // 0xB3 looks like a continuation byte of UTF-8, but no lead byte comes before it. Backing up to
  // find one would end at length 0 and the sender would never get on, so the limit itself is used.
  EXPECT_EQ(host::WholeCharacterPiece("\xb3\xb3\xb3\xb3\xb3\xb3", 4), 4u)
      << "CP437 bytes are cut anywhere";
  std::string text;
  // The characters take one to three bytes each, and repeating the set makes the cuts fall at many
  // different places in them.
  for (int rep = 0; rep < 30; ++rep) {
    for (int ch = 1; ch < 256; ++ch) pc::AppendUtf8(text, pc::kCp437ToUnicode[ch]);
  }
  for (const std::size_t max : {std::size_t{7}, std::size_t{100}, host::kMaxWrite}) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t n = host::WholeCharacterPiece(rest, max);
      // Must be above 0, or this loop and a sender built like it would never end.
      ASSERT_GT(n, 0u);
      ASSERT_LE(n, max);
      const std::string piece(rest.substr(0, n));
      // Turning the piece into CP437 and back gives the same bytes if its characters are complete.
      // Half a character would not survive the round trip.
      ASSERT_EQ(pc::Cp437ToUtf8(pc::Utf8ToCp437(piece)), piece) << "a whole piece of UTF-8";
      rest.remove_prefix(n);
    }
  }
}

// Fades a full screen out the way the program does (64 DAC steps) and counts
// the bytes each mode sends for it.
std::size_t FadeBytes(DoorScreenMode mode, pc::Dac& dac, const pc::TextCells& cells,
                      qmtest::AnsiScreen* term) {
  // The first full drawing is sent before counting starts, so the total covers the fade alone. The
  // terminal may be null when only the number of bytes matters.
  DoorScreen screen(mode);
  std::string first = screen.Start();
  first += screen.Render(cells, dac);
  if (term != nullptr) term->Feed(first);
  std::size_t total = 0;
  const auto saved = dac.Entries();
  // Level 63 leaves the colours as they were and level 0 is black, which makes 64 steps with both
  // ends included.
  for (int level = 63; level >= 0; --level) {
    std::array<uint8_t, 768> e{};
    // Multiplied before dividing, since saved / 63 would be 0 for every value below 63. An entry
    // of 42 at level 31 becomes 1302 / 63 = 20.
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<uint8_t>(saved[i] * level / 63);
    dac.SetEntries(e);
    const std::string out = screen.Render(cells, dac);
    if (term != nullptr) term->Feed(out);
    total += out.size();
  }
  // The caller's palette was changed in place, so it is put back for whatever is drawn with it
  // next.
  dac.SetEntries(saved);
  return total;
}

TEST(DoorScreen, FadesStayWithinWhatAnOldLineCarries) {
  const pc::TextCells cells = Sample();
  pc::Dac dac;
  // Through the palette: a few sequences a step.
  qmtest::AnsiScreen term;
  // Gives the simulated palette a known start, so the zeros checked below come from the fade.
  term.ResetPalette();
  const std::size_t palette = FadeBytes({OutputMode::kAnsiBbsPalette, {}}, dac, cells, &term);
  // 64 steps of 16 colours at 28 bytes for each colour make 28672 bytes.
  EXPECT_LT(palette, 64u * 16 * 28);
  EXPECT_EQ(term.palette[0], 0);
  EXPECT_EQ(term.palette[15], 0) << "faded to black";
  // Nearest colours: only the cells whose nearest colour changed, and never
  // more than a few full redraws of this busy screen.
  pc::Dac dac2;
  qmtest::AnsiScreen nearest;
  const std::size_t drawn = FadeBytes({}, dac2, cells, &nearest);
  // A new screen has sent nothing yet, so its first Render is a complete drawing. FadeBytes has
  // restored the palette by then, which means it is measured at full brightness.
  const std::size_t full = DoorScreen({}).Render(cells, dac2).size();
  // Eight full drawings for 64 steps: a fade that redrew the screen at every step would exceed
  // this eight times over.
  EXPECT_LT(drawn, 8 * full) << "a redraw for every one of the 64 steps";
  // Row 5 is taken as a sample. Spaces are skipped for the foreground and full blocks for the
  // background, because those colours are not visible and may be out of date.
  for (int x = 1; x <= 80; ++x) {
    const uint8_t ch = cells.Char(x, 5);
    if (ch != ' ') {
      EXPECT_EQ(nearest.At(x, 5).fg, 0) << x;
    }
    if (ch != 0xdb) {
      EXPECT_EQ(nearest.At(x, 5).bg, 0) << x;
    }
  }
}

}  // namespace
