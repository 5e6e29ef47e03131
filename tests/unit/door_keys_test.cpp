// The caller's bytes turned into the PC keyboard's keys, by the door's key
// decoder and as the door's backend hands them to the machine.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/backend.h"
#include "door/keys.h"
#include "door/link.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace {

using door::DoorKeyDecoder;
using pc::KeyStroke;

// One row of the table below: the feeds reach a fresh decoder in order, and want is compared with
// everything collected once the escape timeout has run out. A row can therefore check both input
// split across reads and bytes still held at the end. Rows that name no text run as kCp437.
struct KeyCase {
  const char* name;
  std::vector<std::string> feeds;  // arriving one after another
  std::vector<KeyStroke> want;
  DoorKeyDecoder::Text text = DoorKeyDecoder::Text::kCp437;
};

TEST(DoorKeys, CallerBytesBecomeBiosKeys) {
  // Each pair is the character, then the scan code. Keys without a character carry 0 first, as in
  // up{0, 72}, while a byte above ASCII carries scan code 0, as in {0x82, 0}.
  const KeyStroke enter{13, 0x1C}, bs{8, 0x0E}, up{0, 72}, down{0, 80}, left{0, 75}, right{0, 77},
      home{0, 71}, end{0, 79}, del{0, 83}, a{'a', 0x1E};
  // A row holding a NUL builds its string with an explicit length, since a plain literal would end
  // there. The literal before "a" in the last row is split because a hex escape would otherwise
  // take in the letter.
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
      {"UTF-8 becomes CP437", {"\xc3\xa9"}, {{0x82, 0}}, DoorKeyDecoder::Text::kUtf8},
      {"UTF-8 split", {"\xc3", "\xa9"}, {{0x82, 0}}, DoorKeyDecoder::Text::kUtf8},
      // Behind a BBS that passes UTF-8 and CP437 callers' bytes on alike.
      {"either: UTF-8 letters",
       {"Jos\xc3\xa9 M\xc3\xbcller"},
       {{'J', 0x24},
        {'o', 0x18},
        {'s', 0x1F},
        {0x82, 0},
        {' ', 0x39},
        {'M', 0x32},
        {0x81, 0},
        {'l', 0x26},
        {'l', 0x26},
        {'e', 0x12},
        {'r', 0x13}},
       DoorKeyDecoder::Text::kUtf8OrCp437},
      {"either: CP437 letters",
       {"Jos\x82 M\x81"},
       {{'J', 0x24}, {'o', 0x18}, {'s', 0x1F}, {0x82, 0}, {' ', 0x39}, {'M', 0x32}, {0x81, 0}},
       DoorKeyDecoder::Text::kUtf8OrCp437},
      {"either: UTF-8 split between reads",
       {"\xc3", "\xa9"},
       {{0x82, 0}},
       DoorKeyDecoder::Text::kUtf8OrCp437},
      {"either: a lead byte nothing follows is CP437",
       {"\xc3"},
       {{0xC3, 0}},
       DoorKeyDecoder::Text::kUtf8OrCp437},
      {"either: a lead byte before a letter is CP437",
       {"\xc3", "a"},
       {{0xC3, 0}, {'a', 0x1E}},
       DoorKeyDecoder::Text::kUtf8OrCp437},
      {"either: a character CP437 lacks is dropped",
       {"\xe2\x82\xac"
        "a"},
       {{'a', 0x1E}},
       DoorKeyDecoder::Text::kUtf8OrCp437},
  };
  for (const KeyCase& c : cases) {
    DoorKeyDecoder d(c.text);
    std::vector<KeyStroke> got;
    for (const std::string& f : c.feeds) {
      // Every feed arrives at time 0, so no wait runs out between the parts of a split sequence.
      d.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), 0, got);
    }
    // Brings out what is still held. The lone "\xc3" row gets its {0xC3, 0} here: Feed cannot give
    // it at once, as the same first byte followed by "\xa9" must become 0x82.
    d.Expire(DoorKeyDecoder::kEscapeTimeoutNs, got);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(DoorKeys, LoneEscWaitsBrieflyForTheRestOfASequence) {
  DoorKeyDecoder d;
  std::vector<KeyStroke> got;
  d.Feed(reinterpret_cast<const uint8_t*>("\x1b"), 1, 1000, got);
  EXPECT_TRUE(got.empty());
  // The deadline counts from the time handed to Feed, so the test needs no real waiting.
  EXPECT_EQ(d.Deadline(), 1000 + DoorKeyDecoder::kEscapeTimeoutNs);
  d.Expire(1000 + DoorKeyDecoder::kEscapeTimeoutNs - 1, got);
  EXPECT_TRUE(got.empty());
  // The limit is inclusive: one nanosecond earlier gave nothing, and now the held ESC comes out as
  // a key.
  d.Expire(1000 + DoorKeyDecoder::kEscapeTimeoutNs, got);
  EXPECT_EQ(got, (std::vector<KeyStroke>{{27, 0x01}}));
  // With nothing held any more, the deadline is -1.
  EXPECT_EQ(d.Deadline(), -1);
}

// The caller's terminal has its own Caps Lock: what the lamp chaser left in
// the flag byte does not turn the caller's letters round.
TEST(DoorBackend, LettersArriveAsTypedWhateverTheCapsLockLamp) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  {
    // fds[0] serves the door for both reading and writing; fds[1] is the caller's end. The inner
    // scope destroys machine, backend and link, in that order, before the descriptors are closed.
    door::DoorLink link(fds[0], fds[0], false);
    door::DoorBackend backend(link, {}, {});
    pc::Machine machine(backend);
    backend.Begin(false, 0);
    machine.cells.Char(1, 1) = 'Q';  // keys count from the first screen on
    backend.SleepUntil(backend.NowNs() + 100'000'000);
    for (const bool caps : {false, true}) {
      machine.keyboard.SetFlags(caps ? pc::kbflag::kCapsLock : 0);
      // Both cases of letter are sent, so a flip would show as "Az1".
      ASSERT_EQ(write(fds[1], "aZ1", 3), 3);
      std::string got;
      // The three keys may take more than one wait; the limit of 100 rounds lets missing keys fail
      // the comparison below.
      for (int i = 0; i < 100 && got.size() < 3; ++i) {
        machine.WaitKey();
        while (machine.keyboard.HasKey()) got += static_cast<char>(machine.keyboard.Pop().ch);
      }
      EXPECT_EQ(got, "aZ1") << (caps ? "Caps Lock on" : "Caps Lock off");
    }
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
