// The door's command line and drop file together: which descriptors reach
// the caller (the BBS's socket, standard input and output, or a connection
// the door dials back), telnet or not, the screen, and the caller's time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "door/options.h"
#include "host/output_mode.h"

namespace {

using host::OutputMode;

// Standard input replaced for as long as it lives.
class StdinAs {
 public:
  explicit StdinAs(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinAs() {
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
  DropFileSession()
      : path_(std::filesystem::temp_directory_path() /
              ("qmdoor_options_" + std::to_string(getpid()) + ".sys")) {}
  ~DropFileSession() { std::filesystem::remove(path_); }
  std::optional<door::DoorSession> operator()(const std::string& drop,
                                              std::vector<std::string> args,
                                              std::string* error = nullptr) const {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(drop.data(), 1, drop.size(), f);
    std::fclose(f);
    args.insert(args.begin(), {"-d", path_.string()});
    const auto options = door::ParseDoorOptions(args, error);
    EXPECT_TRUE(options.has_value());
    return door::ResolveDoorSession(*options, error);
  }

 private:
  std::filesystem::path path_;
};

// What the door makes of a drop file and its command line.
TEST(DoorOptions, DropFileAndCommandLineGiveTheSession) {
  const DropFileSession session;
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
    EXPECT_EQ(s->timing.time_left_ns, 15LL * 60 * 1'000'000'000);
    EXPECT_EQ(s->timing.bytes_per_second, 3840);
    EXPECT_EQ(s->caller.node, 4);
    EXPECT_EQ(s->timing.idle_ns, 300'000'000'000) << "below the common BBS idle limits";
    EXPECT_EQ(s->farewell_hold_ns, 3'000'000'000);
    EXPECT_TRUE(s->notes.empty());
  }
  {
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
    const auto s = session("0\r\n0\r\n", {"--alias", "Zed", "--output", "utf8"});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->in_fd, 0);
    EXPECT_EQ(s->out_fd, 1);
    EXPECT_FALSE(s->telnet);
    EXPECT_EQ(s->mode.output, OutputMode::kTrueColor);
    EXPECT_EQ(s->caller.alias, "Zed");
    EXPECT_EQ(s->timing.time_left_ns, 0) << "no minutes, no limit";
  }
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
    EXPECT_FALSE(door::ParseDoorOptions({bad, "soon"}, &error).has_value()) << bad;
  }
  for (const char* bad : {"--idle", "--output", "--connect", "--log", "--farewell-hold"}) {
    EXPECT_FALSE(door::ParseDoorOptions({bad}, &error).has_value()) << bad << " without a value";
  }
  EXPECT_FALSE(door::ParseDoorOptions({"--output", "rip"}, &error).has_value());
  EXPECT_FALSE(door::ParseDoorOptions({"--frobnicate"}, &error).has_value());
  EXPECT_EQ(error, "bad option or value: --frobnicate");
  EXPECT_FALSE(door::ResolveDoorSession(door::DoorOptions{}, &error).has_value());
  EXPECT_NE(error.find("--connect"), std::string::npos) << error;
}

// Every number of the command line is checked against its range, and the
// error says which word was refused and what the range is.
TEST(DoorOptions, NumbersOutsideTheirRangeAreClearErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // nullptr: taken
  } cases[] = {
      {{"--on-answer-timeout", "1e29"},
       "--on-answer-timeout 1e29: must be a number of seconds above 0 up to 86400"},
      {{"--on-answer-timeout", "86400.5"},
       "--on-answer-timeout 86400.5: must be a number of seconds above 0 up to 86400"},
      {{"--on-answer-timeout", "0"},
       "--on-answer-timeout 0: must be a number of seconds above 0 up to 86400"},
      {{"--on-answer-timeout", "0.5"}, nullptr},
      {{"--socket", "99999999999"},
       "--socket 99999999999: must be a whole number from 0 to 2147483647"},
      {{"--socket", "2147483648"},
       "--socket 2147483648: must be a whole number from 0 to 2147483647"},
      {{"--socket", "-3"}, "--socket -3: must be a whole number from 0 to 2147483647"},
      {{"--socket", "5x"}, "--socket 5x: must be a whole number from 0 to 2147483647"},
      {{"--socket", "2147483647"}, nullptr},
      {{"--idle", "inf"},
       "--idle inf: must be a number of seconds from 0 (more than 86400 counts as 86400)"},
      {{"--time-left", "nan"},
       "--time-left nan: must be a number of seconds from 0 (more than 86400 counts as 86400)"},
      {{"--warning", "-1"},
       "--warning -1: must be a number of seconds from 0 (more than 86400 counts as 86400)"},
      {{"--farewell-hold", "5s"},
       "--farewell-hold 5s: must be a number of seconds from 0 (more than 86400 counts as 86400)"},
      {{"--idle", "1e29"}, nullptr},  // taken, and held to a day
      {{"--bps", "1e3"}, "--bps 1e3: must be a whole number from 0 to 1000000000"},
      {{"--user-number", "9223372036854775808"},
       "--user-number 9223372036854775808: must be a whole number from 0 to "
       "9223372036854775807"},
      {{"--user-number", "9223372036854775807"}, nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto options = door::ParseDoorOptions(c.args, &error);
    EXPECT_EQ(options.has_value(), c.error == nullptr) << c.args[0] << " " << c.args[1];
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error);
    }
  }
}

// The drop file's minutes left: only 0 means no limit; a negative count is no
// time left at all (the farewell at once, with a log line that names the
// field), and more than a day is a day.
TEST(DoorOptions, MinutesLeftAreNeverUnlimitedByAccident) {
  const DropFileSession session;
  constexpr int64_t kMinute = 60'000'000'000;
  struct Row {
    const char* minutes;
    int64_t time_left_ns;  // 0: no limit
    bool note;             // the log says what the door made of it
  };
  const std::vector<Row> table = {
      {"-60", door::kNoTimeLeftNs, true},
      {"-1", door::kNoTimeLeftNs, true},
      {"0", 0, false},
      {"1", kMinute, false},
      {"1440", 1440 * kMinute, false},
      {"153722868", 1440 * kMinute, true},
      {"99999999999999999999", 1440 * kMinute, true},
      {"-99999999999999999999", door::kNoTimeLeftNs, true},
  };
  for (const Row& row : table) {
    const auto s = session(
        "0\r\n0\r\n0\r\nBBS\r\n1\r\nR\r\nA\r\n10\r\n" + std::string(row.minutes) + "\r\n1\r\n1\r\n",
        {});
    ASSERT_TRUE(s.has_value()) << row.minutes;
    EXPECT_EQ(s->timing.time_left_ns, row.time_left_ns) << row.minutes;
    const bool noted = !s->notes.empty() && s->notes[0].find("line 9") != std::string::npos;
    EXPECT_EQ(noted, row.note) << row.minutes;
  }
  // The command line's own time is held to a day as well.
  const auto s = session("0\r\n0\r\n", {"--time-left", "1e300", "--idle", "1e300"});
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->timing.time_left_ns, 1440 * kMinute);
  EXPECT_EQ(s->timing.idle_ns, 1440 * kMinute);
}

// A BBS that cannot hand its socket over writes a handle the door cannot use
// and runs the door on a pseudo-terminal or pipes: the door takes standard
// input and output, and says why. With nothing there either, it says how to
// start it.
TEST(DoorOptions, AHandleThatCannotCarryTheCallerFallsBackToStandardIo) {
  const DropFileSession session;
  const int file = open("/dev/null", O_RDWR);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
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
      const StdinAs in(pipe_fds[0]);
      const auto s = session(c.drop, {});
      ASSERT_TRUE(s.has_value()) << c.drop;
      EXPECT_EQ(s->in_fd, 0);
      EXPECT_EQ(s->out_fd, 1);
      EXPECT_FALSE(s->telnet) << "the BBS speaks telnet with the caller itself";
      ASSERT_EQ(s->notes.size(), 1u);
      EXPECT_NE(s->notes[0].find(c.reason), std::string::npos) << s->notes[0];
      EXPECT_NE(s->notes[0].find("standard input"), std::string::npos) << s->notes[0];
    }
    const StdinAs in(file);
    std::string error;
    EXPECT_FALSE(session(c.drop, {}, &error).has_value()) << "no way to the caller: " << c.drop;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find("--stdio"), std::string::npos) << error;
    EXPECT_NE(error.find("--connect"), std::string::npos) << error;
  }
  {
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
  for (const bool telnet : {false, true}) {
    std::vector<std::string> args = {"--connect", "localhost:" + port};
    if (telnet) args.push_back("--telnet");
    std::string error;
    const auto s = session("2\r\n-1\r\n0\r\nBBS\r\n5\r\nR\r\nCaller Five\r\n", args, &error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_EQ(s->telnet, telnet);
    EXPECT_EQ(s->caller.alias, "Caller Five");
    EXPECT_EQ(s->in_fd, s->out_fd);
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
    close(s->in_fd);
  }
  close(listener);
  std::string error;
  const auto refused = session("2\r\n-1\r\n", {"--connect", "127.0.0.1:" + port}, &error);
  EXPECT_FALSE(refused.has_value()) << "nobody listens any more";
  EXPECT_NE(error.find("127.0.0.1:" + port), std::string::npos) << error;
  for (const char* bad : {"nohost", ":1", "h:0", "h:70000", "h:1x", "h:"}) {
    EXPECT_FALSE(session("2\r\n-1\r\n", {"--connect", bad}, &error).has_value()) << bad;
    EXPECT_NE(error.find("HOST:PORT"), std::string::npos) << bad << ": " << error;
  }
  const auto both = door::ParseDoorOptions({"--stdio", "--connect", "h:1"}, &error);
  ASSERT_TRUE(both.has_value());
  EXPECT_FALSE(door::ResolveDoorSession(*both, &error).has_value());
}

std::string Fixture(const std::string& name, int socket_fd) {
  std::ifstream in(std::string(QM_FIXTURE_DIR) + "/door32/" + name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty()) << name;
  const std::size_t at = text.find("@SOCKET@");
  if (at != std::string::npos) text.replace(at, 8, std::to_string(socket_fd));
  return text;
}

// The drop files as each BBS writes them (@SOCKET@ stands for the socket it
// hands over): the door knows the BBS by them, suits it, and says so; the
// options still have the last word, and a BBS it does not know changes nothing.
TEST(DoorOptions, TheBbsIsToldFromItsDropFile) {
  const DropFileSession session;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const StdinAs in(pipe_fds[0]);
  const struct {
    const char* fixture;
    std::vector<std::string> args;
    const char* note;  // the log's word on the BBS; "" for none
    bool on_socket, telnet, safe_glyphs, confirm_reader;
  } cases[] = {
      {"synchronet-socket.sys",
       {},
       "Synchronet's: its socket carries the caller's bytes raw",
       true,
       false,
       false,
       false},
      {"synchronet-socket.sys", {"--telnet"}, "Synchronet's", true, true, false, false},
      {"synchronet-socket.sys", {"--safe-glyphs"}, "Synchronet's", true, false, true, false},
      {"synchronet-stdio.sys",
       {},
       "Synchronet's; it draws the control-range glyphs",
       false,
       false,
       false,
       false},
      {"enigma-default-name.sys",
       {},
       "ENiGMA\xC2\xBD's: it passes the control range on",
       false,
       false,
       true,
       true},
      {"enigma-own-name.sys", {}, "ENiGMA\xC2\xBD's", false, false, true, true},
      {"enigma-own-name.sys", {"--no-safe-glyphs"}, "ENiGMA\xC2\xBD's", false, false, false, true},
      {"enigma-own-name.sys", {"--stdio"}, "ENiGMA\xC2\xBD's", false, false, true, false},
      {"other-socket.sys", {}, "", true, true, false, false},
      {"other-socket.sys", {"--no-telnet", "--safe-glyphs"}, "", true, false, true, false},
  };
  for (const auto& c : cases) {
    const std::string where = std::string(c.fixture) + " " + testing::PrintToString(c.args);
    std::string error;
    const auto s = session(Fixture(c.fixture, pair[0]), c.args, &error);
    ASSERT_TRUE(s.has_value()) << where << ": " << error;
    EXPECT_EQ(s->in_fd, c.on_socket ? pair[0] : 0) << where;
    EXPECT_EQ(s->telnet, c.telnet) << where;
    EXPECT_EQ(s->mode.ansi.safe_glyphs, c.safe_glyphs) << where;
    EXPECT_EQ(s->confirm_reader, c.confirm_reader) << where;
    EXPECT_EQ(s->bbs_names_stderr_lines, std::string(c.fixture).starts_with("synchronet")) << where;
    std::string notes;
    for (const std::string& n : s->notes) notes += n + "\n";
    if (*c.note == '\0') {
      EXPECT_EQ(notes.find("the drop file is"), std::string::npos) << where << ": " << notes;
    } else {
      EXPECT_NE(notes.find(std::string("the drop file is ") + c.note), std::string::npos)
          << where << ": " << notes;
    }
  }
  close(pair[0]);
  close(pair[1]);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace

namespace {

// An anonymous call: no drop file, the caller "anonymous" (or the --alias
// given) as user 0; with a drop file it is refused, the drop file names the caller.
TEST(DoorOptions, AnAnonymousCallHasNoDropFile) {
  const DropFileSession with_drop_file;
  std::string error;
  EXPECT_FALSE(with_drop_file("2\n5\n", {"--anonymous"}, &error));
  EXPECT_NE(error.find("--anonymous"), std::string::npos) << error;

  struct Case {
    std::vector<std::string> args;
    std::string alias;
  };
  const Case cases[] = {{{"--stdio", "--anonymous"}, "anonymous"},
                        {{"--stdio", "--anonymous", "--alias", "web"}, "web"}};
  for (const Case& c : cases) {
    const auto options = door::ParseDoorOptions(c.args, &error);
    ASSERT_TRUE(options) << error;
    const auto session = door::ResolveDoorSession(*options, &error);
    ASSERT_TRUE(session) << error;
    EXPECT_TRUE(session->anonymous);
    EXPECT_EQ(session->caller.alias, c.alias);
    EXPECT_EQ(session->caller.user_number, 0);
  }
}

}  // namespace
