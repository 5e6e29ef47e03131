// The door's line to the caller: telnet's escaping both ways, and writes
// cut where a BBS that decodes each read on its own still reads them whole.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "door/link.h"
#include "pc/cp437.h"

namespace {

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

}  // namespace
