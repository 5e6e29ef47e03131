// Command lines no DOS prompt could type: words of every length up to and far
// past 255 bytes, empty words, every byte value, colour codes inside a word.
// The switches still work; anything else gives the usage screen and code 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.h"

namespace {

using qmtest::TestMachine;

// The screen from row 6 on, read as one line of text (the console wraps at
// column 80), as far as `n` characters.
std::string ScreenFromRow6(const TestMachine& t, std::size_t n) {
  std::string s;
  for (int row = 6; row <= 25 && s.size() < n; ++row) s += t.RowText(row);
  return s.substr(0, n);
}

const std::string kInvalidHead = " Invalid Parameter \xFE ";

TEST(CommandLineEdges, InvalidWordsOfEveryLengthShowInFull) {
  // Up to the 20 rows below the head: 80 * 20 - 21 characters.
  for (std::size_t len = 2; len <= 300; ++len) {
    std::string word = "/X";
    for (std::size_t i = 2; i < len; ++i) word += static_cast<char>('a' + i % 26);
    TestMachine t;
    ASSERT_EQ(t.Run({word}), 5) << len;
    ASSERT_EQ(ScreenFromRow6(t, kInvalidHead.size() + len), kInvalidHead + word) << len;
  }
}

TEST(CommandLineEdges, HugeWordsScrollAndEndWithTheirTail) {
  for (std::size_t len : {2000u, 65536u, 1u << 20}) {
    std::string word = "/Q" + std::string(len - 3, '-') + "#";
    TestMachine t;
    ASSERT_EQ(t.Run({word}), 5) << len;
    // The console scrolled: the word's end is the last thing written, and
    // nothing follows it.
    const int end_col = static_cast<int>((kInvalidHead.size() + len) % 80);
    int row = 25;
    while (row > 1 && t.RowText(row).find('#') == std::string::npos) --row;
    ASSERT_GT(row, 1) << len;
    EXPECT_EQ(t.machine.cells.Char(end_col, row), '#') << len;
    EXPECT_EQ(t.RowText(row, end_col + 1), std::string(80 - end_col, ' ')) << len;
  }
}

TEST(CommandLineEdges, SwitchesCountWhateverFollowsThem) {
  // A run that starts normally ends when the empty script has been idle for
  // a while (the headless machine's own code); a usage screen ends it with 5.
  const int kNormal = qmtest::HeadlessBackend::kScriptEnded;
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{""}, kNormal},
      {{"", "", ""}, kNormal},
      {{"", "/N", ""}, kNormal},
      {{"/N" + std::string(298, 'x')}, kNormal},
      {{"/s" + std::string(5000, '\xFF'), "/n"}, kNormal},
      {{std::string(300, 'N')}, kNormal},         // no slash: ignored
      {{"\xE9/N", "-S", "N/"}, kNormal},          // the slash must come first
      {{"/N", "/Q" + std::string(298, 'S')}, 5},  // only the second character counts
      {{"/N", "//"}, 5},
      {{"/N", "/"}, 5},
  };
  for (const auto& c : cases) {
    TestMachine t;
    EXPECT_EQ(t.Run(c.args), c.code) << c.args[0].substr(0, 8) << " (" << c.args.size() << ")";
  }
}

TEST(CommandLineEdges, EveryByteAfterTheSlash) {
  for (int b = 1; b <= 255; ++b) {
    const std::string word = std::string("/") + static_cast<char>(b) + "\xB0";
    TestMachine t;
    const bool is_switch = b == 'S' || b == 's' || b == 'N' || b == 'n';
    const int code = t.Run({"/N", word});
    if (is_switch) {
      EXPECT_EQ(code, qmtest::HeadlessBackend::kScriptEnded) << b;
      continue;
    }
    ASSERT_EQ(code, 5) << b;
    // Printable bytes show as typed; control bytes act as the console's
    // controls and a bar as the colour writer's, without harm.
    if (b >= 32 && b != '|' && b != 127) {
      EXPECT_EQ(ScreenFromRow6(t, kInvalidHead.size() + 3), kInvalidHead + word) << b;
    }
  }
}

TEST(CommandLineEdges, ColourCodesInAWordColourItAndShowNothing) {
  const struct {
    std::string word;
    std::string shown;
  } cases[] = {
      {"/X|W", "/X"},      // a code: white, no characters
      {"/X|", "/X"},       // a bar at the end: nothing
      {"/X|Zy", "/XZy"},   // a bar before no code: the bar alone vanishes
      {"/|Rabc", "/abc"},  // the code as the switch letter's place
      {"/X||W", "/X"},
  };
  for (const auto& c : cases) {
    TestMachine t;
    ASSERT_EQ(t.Run({c.word}), 5) << c.word;
    EXPECT_EQ(ScreenFromRow6(t, kInvalidHead.size() + c.shown.size() + 1),
              kInvalidHead + c.shown + " ")
        << c.word;
  }
}

}  // namespace
