// The door's line to the caller: telnet's escaping both ways, and writes
// cut where a BBS that decodes each read on its own still reads them whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "door/link.h"
#include "pc/cp437.h"

namespace {

// What the far end of a pseudo-terminal has been given: waits up to a second
// for the first byte, then takes what follows until the line is quiet.
std::string ReadPiece(int master) {
  std::string got;
  for (int wait_ms = 1000;; wait_ms = 50) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return got;
    char buf[8192];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// On a terminal line (a BBS's pseudo-terminal) Send hands over one piece and
// leaves the rest queued, saying how long it waits for the reader; the
// door's loop flushes again once that has passed. The link itself never
// sleeps, and the whole screen arrives in order, a piece at a time.
TEST(DoorLink, ATerminalLineGetsAPieceAtATimeThroughTheLoop) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  std::string screen;
  for (int i = 0; screen.size() < 5 * door::kMaxWrite; ++i)
    screen += "row " + std::to_string(i) + "\r\n";
  std::string got;
  {
    door::DoorLink link(slave, slave, false);
    link.Send(screen);
    EXPECT_TRUE(link.HasQueued()) << "all of it went at once";
    EXPECT_LE(link.PieceWaitNs(), door::kReaderPauseNs);
    std::string piece = ReadPiece(master);
    int pieces = 0;
    for (; !piece.empty(); piece = ReadPiece(master)) {
      EXPECT_LE(piece.size(), door::kMaxWrite);
      got += piece;
      ++pieces;
      if (!link.HasQueued()) break;
      std::this_thread::sleep_for(std::chrono::nanoseconds(link.PieceWaitNs()));
      EXPECT_EQ(link.PieceWaitNs(), 0);
      link.Flush();
    }
    EXPECT_FALSE(link.HasQueued());
    EXPECT_GE(pieces, 5);
  }
  EXPECT_EQ(got, screen);
  close(master);
  close(slave);
}

// A 255 is doubled on the wire both ways; the door sees and sends one byte.
TEST(DoorLink, TelnetUnescapesAndEscapesIac) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  {
    door::DoorLink link(fds[0], fds[0], true);
    ASSERT_EQ(write(fds[1],
                    "a\xff\xff"
                    "b\r\0",
                    6),
              6);
    std::string data;
    EXPECT_TRUE(link.Receive(data));
    EXPECT_EQ(data, std::string("a\xff"
                                "b\r\0",
                                5));
    link.Send("x\xffy");
    char buf[16];
    EXPECT_EQ(read(fds[1], buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "x\xff\xffy");
    close(fds[1]);
    data.clear();
    EXPECT_FALSE(link.Receive(data)) << "end of input is a hang-up";
    EXPECT_TRUE(link.HungUp());
  }
  close(fds[0]);
}

// Output handed to the connection in pieces of at most kMaxWrite bytes, none
// of which ends inside a UTF-8 character: a BBS that decodes every read on its
// own decodes each piece whole.
TEST(DoorLink, WritesEndOnWholeCharacters) {
  EXPECT_EQ(door::WholeCharacterPiece("abc", 8), 3u);
  EXPECT_EQ(door::WholeCharacterPiece("abcdefgh", 4), 4u);
  EXPECT_EQ(door::WholeCharacterPiece("ab\xc3\xa9", 3), 2u) << "é split after its first byte";
  EXPECT_EQ(door::WholeCharacterPiece("a\xe2\x96\x91", 3), 1u) << "░";
  EXPECT_EQ(door::WholeCharacterPiece("a\xf0\x9f\x98\x80", 4), 1u);
  EXPECT_EQ(door::WholeCharacterPiece("\xb3\xb3\xb3\xb3\xb3\xb3", 4), 4u)
      << "CP437 bytes are cut anywhere";
  std::string text;
  for (int rep = 0; rep < 30; ++rep) {
    for (int ch = 1; ch < 256; ++ch) pc::AppendUtf8(text, pc::kCp437ToUnicode[ch]);
  }
  for (const std::size_t max : {std::size_t{7}, std::size_t{100}, door::kMaxWrite}) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t n = door::WholeCharacterPiece(rest, max);
      ASSERT_GT(n, 0u);
      ASSERT_LE(n, max);
      const std::string piece(rest.substr(0, n));
      ASSERT_EQ(pc::Cp437ToUtf8(pc::Utf8ToCp437(piece)), piece) << "a whole piece of UTF-8";
      rest.remove_prefix(n);
    }
  }
}

// One end of a socket pair with a telnet link on it, the test on the other.
class TelnetPair {
 public:
  TelnetPair() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    link_ = std::make_unique<door::DoorLink>(fds_[0], fds_[0], true);
  }
  ~TelnetPair() {
    link_.reset();
    close(fds_[0]);
    close(fds_[1]);
  }
  // What the door takes as the caller's bytes of this piece of the stream;
  // its replies are read and dropped so that the line never fills.
  std::string Pass(std::string_view bytes) {
    std::string data;
    for (std::size_t done = 0; done < bytes.size() && !link_->HungUp();) {
      const std::size_t n = std::min<std::size_t>(bytes.size() - done, 16384);
      EXPECT_EQ(write(fds_[1], bytes.data() + done, n), static_cast<ssize_t>(n));
      done += n;
      link_->Receive(data);
      char sink[65536];
      while (recv(fds_[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    }
    return data;
  }
  door::DoorLink& link() { return *link_; }

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<door::DoorLink> link_;
};

// What libtelnet warns about (a sub-negotiation cut short, a bad terminal
// type request) costs the caller nothing: the keys after it arrive; only an
// overlong sub-negotiation is dropped up to its end.
TEST(DoorLink, TelnetWarningsCostNoKeys) {
  struct Row {
    const char* what;
    std::string stream;
    std::string keys;
  };
  const std::vector<Row> table = {
      {"an IAC and a stray byte inside SB",
       "\xff\xfa\x18\xff"
       "xabc",
       "abc"},
      {"a terminal type request with no type",
       "\xff\xfa\x18\xff\xf0"
       "abc",
       "abc"},
      {"a terminal type request of an unknown kind",
       "\xff\xfa\x18\x07\xff\xf0"
       "abc",
       "abc"},
      {"an empty sub-negotiation of an unknown option",
       "\xff\xfa\x99\xff\xf0"
       "abc",
       "abc"},
      {"an overlong sub-negotiation",
       "\xff\xfa\x1f" + std::string(64 * 1024, 'x') +
           "\xff\xf0"
           "abc",
       "abc"},
  };
  for (const Row& row : table) {
    TelnetPair pair;
    const std::string data = pair.Pass(row.stream);
    EXPECT_EQ(data, row.keys) << row.what;
    EXPECT_FALSE(pair.link().HungUp()) << row.what;
  }
}

// The door never agrees to compression, yet libtelnet starts inflating the
// moment a client sends the sub-negotiation that begins it: ten kilobytes of
// a zlib stream would become ten megabytes of keys. A client that does so is
// no telnet client the door talks to: it is hung up on, and nothing inflated
// reaches the door.
TEST(DoorLink, ACompressionBombIsHungUpOnNotInflated) {
  const std::string plain(10 << 20, 'A');
  uLongf size = compressBound(plain.size());
  std::string bomb(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(bomb.data()), &size,
                      reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9),
            Z_OK);
  bomb.resize(size);
  TelnetPair pair;
  const std::string data = pair.Pass("keys\xff\xfa\x56\xff\xf0" + bomb);
  EXPECT_TRUE(pair.link().HungUp());
  EXPECT_EQ(data.size(), 4u) << "bytes that reached the door";
  EXPECT_TRUE(data.starts_with("keys"));
}

// Two megabytes of random bytes, as a hostile caller sends them, replayed the
// same way every run: the sanitizer build reads them without a report, and
// the link still carries the caller's keys afterwards.
TEST(DoorLink, ARandomTelnetStreamIsTakenWhole) {
  std::mt19937 random(20261226);
  std::string stream(2 << 20, '\0');
  for (char& c : stream) c = static_cast<char>(random());
  TelnetPair pair;
  pair.Pass(stream);
  ASSERT_FALSE(pair.link().HungUp());
  // Whatever state the stream left: a sub-negotiation ended, then plain keys.
  pair.Pass("\xff\xf0\xff\xf0");
  EXPECT_EQ(pair.Pass("keys"), "keys");
}

}  // namespace
