/*
 * Checks the decoder that turns a terminal's byte stream into PC key events with characters and
 * scan codes. One table of byte strings and expected events serves three tests: decoded in one go,
 * fed byte by byte, and strung together to a megabyte. The other tests cover what depends on
 * state: an Esc that may be a key or the start of a sequence, bracketed paste, sequences that
 * never end, and random input. Feed appends events to a vector, and Timeout tells the decoder that
 * no more bytes are coming for now.
 */
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pc/keyboard.h"

namespace {

using host::DecodeAll;
using host::KeyDecoder;
using host::KeyEvent;

KeyEvent K(uint8_t ch, uint8_t scan) {
  return KeyEvent::Key(ch, scan);
}
KeyEvent X(uint8_t scan) {
  return KeyEvent::Extended(scan);
}

// Events are compared as text so that a failure prints readable lists; Enter, for example, shows
// as "(13,28)". A new kind of event needs its own case here, or it would leave no trace in the
// comparison.
std::string Show(const std::vector<KeyEvent>& events) {
  std::string s;
  for (const KeyEvent& e : events) {
    switch (e.kind) {
      case KeyEvent::Kind::kKey:
        s += '(';
        s += std::to_string(e.ch);
        s += ',';
        s += std::to_string(e.scan);
        s += ')';
        break;
      case KeyEvent::Kind::kBreak:
        s += "(break)";
        break;
      case KeyEvent::Kind::kLock:
        s += "(lock " + std::to_string(e.lock_bit) + ")";
        break;
    }
  }
  return s;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyEvent> want;
};

// In the sequences with a modifier, the number after the semicolon is 2 for Shift, 3 for Alt and 5
// for Ctrl: "[1;5D" is Ctrl-Left, 115. Shift-Down gives the plain 80, and a modified F8 is a key
// and no longer a lock.
const std::vector<Case>& Cases() {
  using pc::kbflag::kCapsLock;
  using pc::kbflag::kNumLock;
  using pc::kbflag::kScrollLock;
  // Some literals are split because a hex escape takes in every hex digit after it: "\x1b"
  // followed by "1" in one literal would be a single escape. In the paste case "\r\n" gives one
  // Enter, and the Esc and control bytes vanish while the "[" and "A" behind the Esc stay as text.
  // A character without a key of its own, such as 130, has scan code 0.
  static const std::vector<Case> cases = {
      {"letters and digits", "aZ1 ", {K('a', 0x1E), K('Z', 0x2C), K('1', 0x02), K(' ', 0x39)}},
      {"enter", "\r", {K(13, 0x1C)}},
      {"backspace as DEL", "\x7f", {K(8, 0x0E)}},
      {"backspace as BS", "\x08", {K(8, 0x0E)}},
      {"tab", "\t", {K(9, 0x0F)}},
      {"ctrl-a ctrl-c ctrl-z", "\x01\x03\x1a", {K(1, 0x1E), K(3, 0x2E), K(26, 0x2C)}},
      {"ctrl-backslash is break", "\x1c", {KeyEvent::Break()}},
      {"lone esc after timeout", "\x1b", {K(27, 0x01)}},
      {"esc esc", "\x1b\x1b", {K(27, 0x01), K(27, 0x01)}},
      {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(72), X(80), X(77), X(75)}},
      {"cursor keys, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {X(72), X(80), X(77), X(75)}},
      {"home end xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {X(71), X(79), X(71), X(79)}},
      {"home end vt", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {X(71), X(79), X(71), X(79)}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {X(82), X(83), X(73), X(81)}},
      {"F1-F4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(59), X(60), X(61), X(62)}},
      {"F1-F4 vt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {X(59), X(60), X(61), X(62)}},
      {"F1-F5 linux console",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {X(59), X(60), X(61), X(62), X(63)}},
      {"F5 F6 F10 F11 F12",
       "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {X(63), X(64), X(68), X(133), X(134)}},
      {"F7 F8 F9 are the lock keys",
       "\x1b[18~\x1b[19~\x1b[20~",
       {KeyEvent::Lock(kNumLock), KeyEvent::Lock(kCapsLock), KeyEvent::Lock(kScrollLock)}},
      {"shift-F8 is a key", "\x1b[19;2~", {X(91)}},
      {"ctrl and alt arrows",
       "\x1b[1;5D\x1b[1;5C\x1b[1;3A\x1b[1;2B",
       {X(115), X(116), X(152), X(80)}},
      {"ctrl-F1 alt-F12", "\x1b[1;5P\x1b[24;3~", {X(94), X(140)}},
      {"shift-tab", "\x1b[Z", {X(15)}},
      {"alt letters", "\x1bh\x1bP\x1bq", {X(0x23), X(0x19), X(0x10)}},
      {"alt digits",
       "\x1b"
       "1\x1b"
       "0\x1b=",
       {X(120), X(129), X(131)}},
      {"esc then punctuation", "\x1b.", {K(27, 0x01), K('.', 0x34)}},
      {"keypad enter", "\x1bOM", {K(13, 0x1C)}},
      {"utf-8 to cp437",
       "\xc3\xa9\xc3\x87\xe2\x96\x91\xce\xb1",
       {K(130, 0), K(128, 0), K(176, 0), K(224, 0)}},
      {"characters cp437 lacks are dropped",
       "a\xe2\x82\xac"
       "b\xf0\x9f\x98\x80",
       {K('a', 0x1E), K('b', 0x30)}},
      {"broken utf-8 is dropped",
       "\xc3"
       "a\xff\x80"
       "b",
       {K('a', 0x1E), K('b', 0x30)}},
      {"overlong utf-8 is dropped",
       "\xe0\x81\x81"
       "c",
       {K('c', 0x2E)}},
      {"unknown csi dropped", "\x1b[99~\x1b[?1;2c\x1b[>0;95;0cx", {K('x', 0x2D)}},
      {"sgr mouse dropped", "\x1b[<0;12;5M\x1b[<0;12;5mq", {K('q', 0x10)}},
      {"x10 mouse dropped", "\x1b[M !!w", {K('w', 0x11)}},
      {"focus report dropped", "\x1b[I\x1b[O", {}},
      {"osc reply dropped",
       "\x1b]11;rgb:0000/0000/0000\x07z\x1b]4;1;rgb:aa/00/00\x1b\\y",
       {K('z', 0x2C), K('y', 0x15)}},
      {"csi cut short by a control byte", "\x1b[1;\x03", {K(3, 0x2E)}},
      {"bracketed paste",
       "\x1b[200~ab\r\n\x1b[A\x1c\x03"
       "c\x1b[201~d",
       {K('a', 0x1E), K('b', 0x30), K(13, 0x1C), K('[', 0x1A), K('A', 0x1E), K('c', 0x2E),
        K('d', 0x20)}},
      {"paste line ends",
       "\x1b[200~x\ny\r\r\x1b[201~",
       {K('x', 0x2D), K(13, 0x1C), K('y', 0x15), K(13, 0x1C), K(13, 0x1C)}},
      {"paste keeps utf-8 and tab", "\x1b[200~\xc3\xa9\t\x1b[201~", {K(130, 0), K(9, 0x0F)}},
      {"ctrl-at", std::string(1, '\0'), {X(3)}},
  };
  return cases;
}

TEST(KeyDecoder, Table) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Show(DecodeAll(c.bytes)), Show(c.want)) << c.name;
  }
}

// A terminal may hand a sequence over in pieces; the keys must not change.
TEST(KeyDecoder, SameKeysWhenFedByteByByte) {
  for (const Case& c : Cases()) {
    KeyDecoder d;
    std::vector<KeyEvent> got;
    // The view covers a single byte that is gone after the call, so the decoder must keep its own
    // copy of an unfinished sequence. The Timeout at the end is what releases a lone Esc as a key.
    for (const char b : c.bytes) d.Feed(std::string_view(&b, 1), got);
    d.Timeout(got);
    EXPECT_EQ(Show(got), Show(c.want)) << c.name;
  }
}

TEST(KeyDecoder, LoneEscWaitsForTimeoutButSequencesDoNot) {
  KeyDecoder d;
  std::vector<KeyEvent> got;
  d.Feed("\x1b", got);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(d.WantsTimeout());
  d.Feed("[", got);
  EXPECT_FALSE(d.WantsTimeout());  // a sequence has begun: no Esc key any more
  d.Feed("A", got);
  EXPECT_EQ(Show(got), Show({X(72)}));
  got.clear();
  d.Feed("\x1b", got);
  d.Timeout(got);
  EXPECT_EQ(Show(got), Show({K(27, 0x01)}));
  EXPECT_EQ(d.Held(), 0U);
}

// Inside a paste an Esc may be the first byte of the end marker, so the timeout must not turn it
// into a key. Here the marker is cut right after its Esc and still ends the paste when "[201~"
// follows. The next Esc is outside the paste and does become a key.
TEST(KeyDecoder, EscInsidePasteNeverBecomesTheEscKey) {
  KeyDecoder d;
  std::vector<KeyEvent> got;
  d.Feed("\x1b[200~a\x1b", got);
  EXPECT_FALSE(d.WantsTimeout());
  d.Timeout(got);
  d.Feed("[201~\x1b", got);
  d.Timeout(got);
  EXPECT_EQ(Show(got), Show({K('a', 0x1E), K(27, 0x01)}));
}

TEST(KeyDecoder, EndlessSequencesAreDroppedAndTheDecoderRecovers) {
  KeyDecoder d;
  std::vector<KeyEvent> got;
  // Neither sequence has its final byte, and both run 10 bytes past their limit. The surplus
  // digits and letters must not come out as typed keys, and the "k" after them must.
  d.Feed("\x1b[" + std::string(KeyDecoder::kMaxSequence + 10, '1'), got);
  d.Feed("\x1b]" + std::string(KeyDecoder::kMaxControlString + 10, 'x'), got);
  EXPECT_TRUE(got.empty());
  d.Feed("k", got);
  EXPECT_EQ(Show(got), Show({K('k', 0x25)}));
}

// Any byte stream, in any pieces: no crash, bounded memory, only valid events,
// and plain text after it still comes through.
// A megabyte at once (a paste, a flood) decodes to the same keys as the same
// bytes in pieces, and nothing of it is held afterwards.
TEST(KeyDecoder, AMegabyteAtOnceDecodesAsInPieces) {
  std::string all;
  std::size_t want_keys = 0;
  // The sum of the expected events holds only if neighbouring cases don't merge. The lone Esc is
  // followed by a case that starts with Esc; before a letter it would decode as an Alt key. Keep
  // this in mind when adding or moving cases.
  while (all.size() < (1u << 20)) {
    for (const Case& c : Cases()) {
      all += c.bytes;
      want_keys += c.want.size();
    }
  }
  KeyDecoder whole;
  std::vector<KeyEvent> at_once;
  whole.Feed(all, at_once);
  whole.Timeout(at_once);
  EXPECT_EQ(whole.Held(), 0u);
  KeyDecoder pieces;
  std::vector<KeyEvent> in_pieces;
  // The cuts fall anywhere, also inside sequences. No Timeout is sent between the pieces, since it
  // could turn an Esc at the end of one into a key.
  for (std::size_t at = 0; at < all.size(); at += 4096) {
    pieces.Feed(std::string_view(all).substr(at, 4096), in_pieces);
  }
  pieces.Timeout(in_pieces);
  EXPECT_EQ(at_once.size(), want_keys);
  EXPECT_TRUE(at_once == in_pieces);
}

TEST(KeyDecoder, SurvivesLongSeededRandomInput) {
  // The fixed seed and the plain % on the generator's output give the same input on each run, so a
  // failing round can be repeated.
  std::mt19937 rng(20241994);
  // Random bytes alone would seldom form a sequence; these fragments lead the decoder into
  // sequences, control strings, pastes and broken UTF-8.
  static const std::string kPieces[] = {
      "\x1b", "[",         "O",         "]",  "~",    ";",    "1",    "2",    "0",
      "<",    "M",         "\x07",      "\\", "\xc3", "\xa9", "\xe2", "\x96", "\xf0",
      "\x9f", "\x1b[200~", "\x1b[201~", "\r", "\n",   "\x1c", "a",    "P"};
  for (int round = 0; round < 100; ++round) {
    KeyDecoder d;
    std::vector<KeyEvent> got;
    std::string chunk;
    for (int i = 0; i < 5000; ++i) {
      chunk.clear();
      const int n = static_cast<int>(rng() % 8);
      for (int k = 0; k < n; ++k) {
        if (rng() % 2 == 0) {
          chunk += static_cast<char>(rng() % 256);
        } else {
          chunk += kPieces[rng() % std::size(kPieces)];
        }
      }
      d.Feed(chunk, got);
      if (rng() % 16 == 0) d.Timeout(got);
      // Checked after each chunk, so memory use is bounded throughout the stream and not just at
      // its end.
      ASSERT_LE(d.Held(), KeyDecoder::kMaxControlString + 16);
    }
    for (const KeyEvent& e : got) {
      if (e.kind == KeyEvent::Kind::kLock) {
        ASSERT_TRUE(e.lock_bit == pc::kbflag::kNumLock || e.lock_bit == pc::kbflag::kCapsLock ||
                    e.lock_bit == pc::kbflag::kScrollLock);
      }
    }
    // Whatever state it was left in, a paste end and a few keys bring it back.
    got.clear();
    // The run of BEL bytes ends or overruns a control string that is still open, and the marker
    // then ends a paste. Events from this step are thrown away, as they depend on the state the
    // random input left. For the same reason only the last two events are compared below, and not
    // what the \r gave.
    d.Feed(std::string(KeyDecoder::kMaxControlString + 8, '\x07') + "\x1b[201~", got);
    d.Timeout(got);
    got.clear();
    d.Feed("\rok", got);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(Show({got.end() - 2, got.end()}), Show({K('o', 0x18), K('k', 0x25)}))
        << "round " << round;
  }
}

}  // namespace
