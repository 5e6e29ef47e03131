// The key wait, the two fields, the label and the blanking of the question
// area, one table of cases per widget.
#include "forms/input_widgets.h"

#include <gtest/gtest.h>

#include <vector>

#include "forms/answer_file.h"
#include "forms/forms.h"
#include "support/form_scripts.h"
#include "support/test_machine.h"

namespace {

using qmtest::TestMachine;

// Types keys; a 0 byte and the byte after it make one extended key.
void TypeKeys(qmtest::HeadlessBackend& backend, const std::string& keys) {
  // A 0 takes the byte after it along through the ++i, so "\0H" becomes one extended key with scan
  // code 72. A 0 at the very end of the string has no partner and is typed as an ordinary
  // character.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto ch = static_cast<uint8_t>(keys[i]);
    if (ch == 0 && i + 1 < keys.size()) {
      backend.Extended(static_cast<uint8_t>(keys[++i]));
    } else {
      backend.Type(std::string(1, keys[i]));
    }
  }
}

std::vector<int> Foregrounds(const TestMachine& t, int x, int y, std::size_t n) {
  std::vector<int> colors;
  for (std::size_t i = 0; i < n; ++i) colors.push_back(t.machine.cells.Attr(x + int(i), y) & 15);
  return colors;
}

constexpr int kFieldX = 20;
constexpr int kFieldY = 5;

// Runs one field at (20, 5) with the answer file open and returns what it
// wrote into the file.
template <typename Field>
std::string RunField(TestMachine& t, const std::string& keys, Field field) {
  // The order matters. The answer file has to be open before the field runs, so that its write
  // lands there, and it is closed before its content is fetched. The keys are queued up front
  // because the field reads until Enter, so a case whose keys lack the final \r would never finish
  // its field.
  qm::CreateAnswerFile(t.program, "FIELD.APP");
  t.con().TextBackground(0);
  t.con().TextColor(7);
  t.con().GotoXY(kFieldX, kFieldY);
  TypeKeys(t.backend, keys);
  field();
  qm::CloseAnswerFile(t.program);
  return t.FileInMemory("FIELD.APP");
}

// want_keys and want_glyphs run in parallel, one entry per WaitKeySpinning call, and must have the
// same length. An extended key needs two entries: 0 first, then its scan code.
struct SpinCase {
  const char* what;
  uint8_t step_before;
  std::string keys;
  std::vector<uint8_t> want_keys;
  std::vector<uint8_t> want_glyphs;  // the frame shown first in each call
  uint8_t step_after;
};

// The step names the frame about to be drawn: 1 is 179, 2 a backslash, 3 is 196 and 4 a slash,
// then 1 again. In the extended case the step starts at 2, the call that returns 0 draws the
// backslash, the call that returns 72 draws 196, and the step ends at 4.
TEST(WaitKeySpinning, DrawsAFrameEachCallAndLeavesABlankCell) {
  const SpinCase cases[] = {
      {"a waiting key still gets one frame", 1, "a", {'a'}, {179}, 2},
      {"the fourth frame wraps to the first", 4, "a", {'a'}, {'/'}, 1},
      {"an extended key comes in two calls", 2, std::string("\0H", 2), {0, 72}, {'\\', 196}, 4},
  };
  for (const SpinCase& c : cases) {
    TestMachine t;
    t.program.state.SpinnerStep = c.step_before;
    t.con().TextBackground(2);
    t.con().TextColor(4);
    t.con().GotoXY(10, 10);
    TypeKeys(t.backend, c.keys);
    for (std::size_t k = 0; k < c.want_keys.size(); ++k) {
      // The frame count before the call is the index of the first frame the call adds, and the
      // assert below keeps that index inside the list. The final screen would not do, as the cell
      // is blank again once the call returns.
      const std::size_t frames_before = t.backend.Frames().size();
      EXPECT_EQ(qm::WaitKeySpinning(t.program, 10), c.want_keys[k]) << c.what;
      ASSERT_GT(t.backend.Frames().size(), frames_before) << c.what;
      EXPECT_EQ(t.backend.Frames()[frames_before].cells.Char(10, 10), c.want_glyphs[k]) << c.what;
    }
    EXPECT_EQ(t.program.state.SpinnerStep, c.step_after) << c.what;
    EXPECT_EQ(t.cells().Char(10, 10), ' ') << c.what;
    EXPECT_EQ(t.cells().Attr(10, 10), 0x2F) << c.what << ": white on the background in force";
    EXPECT_EQ(t.con().WhereX(), 10) << c.what;
    EXPECT_EQ(t.con().WhereY(), 10) << c.what;
  }
}

TEST(WaitKeySpinning, TurnsUntilAKeyComes) {
  TestMachine t;
  t.con().GotoXY(10, 10);
  t.backend.Wait(200);
  t.backend.Type("a");
  EXPECT_EQ(qm::WaitKeySpinning(t.program, 10), 'a');
  EXPECT_GE(t.machine.NowNs(), 200'000'000);
  bool seen[256] = {};
  for (const auto& f : t.backend.Frames()) seen[f.cells.Char(10, 10)] = true;
  for (int glyph : {179, int('\\'), 196, int('/')}) EXPECT_TRUE(seen[glyph]) << int(glyph);
}

struct TextCase {
  const char* what;
  uint8_t limit;
  uint8_t step_before;
  std::string keys;
  std::string value;
  std::string screen;       // from the field's start
  std::vector<int> colors;  // foregrounds of the first cells of screen
  uint8_t step_after;
};

// An accepted character moves the step on by one, with 8 wrapping to 1, and the new step picks its
// colour: steps 1 to 8 give 15, 11, 3, 9, 1, 9, 3, 11. Erasing a character takes the step back by
// one, but not below 0. From step 7, "ab" uses steps 8 and 1, two Backspaces lead to 0, and "c"
// comes at step 1 in white. A bar uses up a step without being drawn, so "a|b" shows 15 and then
// 3.
TEST(ReadTextField, TakesLimitLessOneAndColoursInAWave) {
  using std::string;
  const TextCase cases[] = {
      {"limit 4 takes three", 4, 0, "Yes!\r", "Yes", "Yes ", {15, 11, 3}, 3},
      {"after a Backspace it takes one again", 4, 0, "Yes\bo!\r", "Yeo", "Yeo ", {15, 11, 3}, 3},
      {"limit 5 takes four", 5, 0, "abcde\r", "abcd", "abcd ", {15, 11, 3, 9}, 4},
      {"Backspace in an empty field moves nothing", 35, 3, "\b\bab\r", "ab", "ab ", {9, 1}, 5},
      {"a new character after Backspace gets the erased one's colour",
       35,
       0,
       "abc\bd\r",
       "abd",
       "abd",
       {15, 11, 3},
       3},
      {"the ninth character is white again",
       50,
       0,
       "abcdefghi\r",
       "abcdefghi",
       "abcdefghi",
       {15, 11, 3, 9, 1, 9, 3, 11, 15},
       1},
      {"Backspace stops at step 0, the next character is white",
       35,
       7,
       "ab\b\bc\r",
       "c",
       "c ",
       {15},
       1},
      {"an arrow key is two characters, the 0 a blank cell",
       35,
       0,
       string("x\0H\r", 4),
       string("x\0H", 3),
       string("x\0H", 3),
       {15, 11, 3},
       3},
      {"the arrow's codes count against the limit",
       4,
       0,
       string("ab\0H\r", 5),
       string("ab\0", 3),
       string("ab\0 ", 4),
       {15, 11, 3},
       3},
      {"a bar is stored but not echoed", 35, 0, "a|b\r", "a|b", "ab ", {15, 3}, 3},
      {"Esc and control bytes are characters",
       35,
       0,
       "\x1b\tz\r",
       "\x1b\tz",
       "\x1b\tz",
       {15, 11, 3},
       3},
      {"Enter alone gives an empty answer", 35, 5, "\r", "", " ", {}, 5},
  };
  for (const TextCase& c : cases) {
    TestMachine t;
    t.program.state.TypeColorStep = c.step_before;
    std::string value;
    const std::string file =
        RunField(t, c.keys, [&] { value = qm::ReadTextField(t.program, c.limit); });
    EXPECT_EQ(value, c.value) << c.what;
    EXPECT_EQ(file, c.value + "\r\n") << c.what;
    EXPECT_EQ(t.RowText(kFieldY, kFieldX, kFieldX + int(c.screen.size()) - 1), c.screen) << c.what;
    EXPECT_EQ(Foregrounds(t, kFieldX, kFieldY, c.colors.size()), c.colors) << c.what;
    EXPECT_EQ(t.program.state.TypeColorStep, c.step_after) << c.what;
    EXPECT_EQ(t.con().WhereX(), 1) << c.what;
    EXPECT_EQ(t.con().WhereY(), kFieldY + 1) << c.what;
  }
}

// Enter leaves the cursor at column 1 of the next row, so the second field starts at (1, 6)
// without another GotoXY. Five letters bring the step to 5 and "f" takes step 6. Had the step been
// reset between the fields, "f" would be white.
TEST(ReadTextField, TheWaveGoesOnInTheNextField) {
  TestMachine t;
  t.con().GotoXY(kFieldX, kFieldY);
  t.backend.Type("abcde\rf\r");
  qm::ReadTextField(t.program, 35);
  qm::ReadTextField(t.program, 35);
  EXPECT_EQ(t.cells().Char(1, kFieldY + 1), 'f');
  EXPECT_EQ(t.cells().Attr(1, kFieldY + 1) & 15, 9) << "step 6, light blue";
}

struct PhoneCase {
  const char* what;
  std::string keys;
  std::string value;
  std::string screen;
};

// A dash appears as soon as the third or sixth digit is in, and Backspace right after a dash
// removes it together with the digit before it. So "555" shows "555-", a Backspace leaves "55",
// and one more 5 brings back "555-". An eleventh digit is dropped, so the Backspace that follows
// it removes the tenth.
TEST(ReadPhoneField, TakesTenDigitsWithDashes) {
  using std::string;
  const PhoneCase cases[] = {
      {"ten digits and two dashes", "5551234567\r", "555-123-4567", "555-123-4567 "},
      {"Enter after the third digit keeps its dash", "555\r", "555-", "555- "},
      {"Backspace after a dash takes the digit before it", "555\b\r", "55", "55  "},
      {"the next digit brings the dash back", "555\b5\r", "555-", "555- "},
      {"Backspace after the second dash", "555123\b\r", "555-12", "555-12  "},
      {"a plain Backspace takes one digit", "5551\b\r", "555-", "555- "},
      {"an eleventh digit is ignored, Backspace then takes the tenth", "55512345678\b\r",
       "555-123-456", "555-123-456  "},
      {"letters, Esc and a Backspace at the start are ignored",
       "\b\x1b"
       "ab5\r",
       "5", "5 "},
      {"an extended key's 0 is ignored, a scan code equal to a digit counts",
       string("\0H\0"
              "0\0"
              "9\r",
              7),
       "09", "09 "},
      {"Enter alone gives an empty answer", "\r", "", " "},
  };
  for (const PhoneCase& c : cases) {
    TestMachine t;
    // The step starts at a value other than 0, so the check below catches a field that resets the
    // wave as well as one that moves it on.
    t.program.state.TypeColorStep = 5;
    std::string value;
    const std::string file = RunField(t, c.keys, [&] { value = qm::ReadPhoneField(t.program); });
    EXPECT_EQ(value, c.value) << c.what;
    EXPECT_EQ(file, c.value + "\r\n") << c.what;
    EXPECT_EQ(t.RowText(kFieldY, kFieldX, kFieldX + int(c.screen.size()) - 1), c.screen) << c.what;
    EXPECT_EQ(t.program.state.TypeColorStep, 5) << c.what << ": the wave is left alone";
    EXPECT_EQ(t.con().WhereX(), 1) << c.what;
    EXPECT_EQ(t.con().WhereY(), kFieldY + 1) << c.what;
  }
}

TEST(ReadPhoneField, DigitsAreLightGreyAndDashesDarkGrey) {
  TestMachine t;
  t.con().GotoXY(kFieldX, kFieldY);
  t.backend.Type("5551234567\r");
  qm::ReadPhoneField(t.program);
  EXPECT_EQ(Foregrounds(t, kFieldX, kFieldY, 12),
            (std::vector<int>{7, 7, 7, 8, 7, 7, 7, 8, 7, 7, 7, 7}));
}

TEST(ShowLabel, WritesTheFragmentThenBrightensFromBlueToWhite) {
  TestMachine t;
  // The conversion makes the square a single byte, so bytes and cells match: 17 characters fill
  // columns 15 to 31 and leave the cursor at 32.
  const std::string text = qmtest::Cp437(U"Real Name      ■ ");
  qm::CreateAnswerFile(t.program, "LABEL.APP");
  qm::ShowLabel(t.program, 15, 4, text);
  qm::CloseAnswerFile(t.program);
  // The file gets three characters before the label and one more space after it, but no line
  // break, so whatever is written next continues the same line.
  EXPECT_EQ(t.FileInMemory("LABEL.APP"), qmtest::Cp437(U" · Real Name      ■  "));
  EXPECT_EQ(t.RowText(4, 15, 31), text);
  EXPECT_EQ(Foregrounds(t, 15, 4, 17), std::vector<int>(17, 15));
  EXPECT_EQ(t.con().WhereX(), 32);
  EXPECT_EQ(t.con().WhereY(), 4);
  EXPECT_EQ(t.machine.NowNs(), 25'000'000) << "five steps of 5 ms";
  ASSERT_FALSE(t.backend.Frames().empty());
  EXPECT_EQ(t.backend.Frames().front().cells.Attr(15, 4) & 15, 1) << "the first step is blue";
}

TEST(ClearQuestionArea, BlanksColumns15To67OfRows4To18Only) {
  TestMachine t;
  // The fill uses a character and an attribute that the blanking does not, so a cell missed inside
  // the area and a cell hit outside it both show up. The blanks take the colours in force:
  // background 4 and foreground 15 make 0x4F.
  t.cells().Fill('X', 0x1E);
  t.con().TextBackground(4);
  t.con().TextColor(15);
  qm::ClearQuestionArea(t.program);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const bool inside = y >= 4 && y <= 18 && x >= 15 && x <= 67;
      ASSERT_EQ(t.cells().Char(x, y), inside ? ' ' : 'X') << x << "," << y;
      ASSERT_EQ(t.cells().Attr(x, y), inside ? 0x4F : 0x1E) << x << "," << y;
    }
  }
  EXPECT_EQ(t.con().WhereX(), 1);
  EXPECT_EQ(t.con().WhereY(), 19);
}

// Whole forms on one machine, without the menu around them.
void TypeForm(TestMachine& t, qm::AppKind kind) {
  // The answers are queued before the form starts, each with its Enter, so their order must follow
  // the order of the form's questions.
  for (const std::string& answer : qmtest::FormAnswers(kind)) t.backend.Type(answer + "\r");
}

TEST(FormScreen, ALongAnswerAfterARow13LabelWrapsOntoRow14) {
  TestMachine t;
  TypeForm(t, qm::AppKind::Vscr);
  qm::RunForm(t.program, qm::AppKind::Vscr);
  // This must be the same text that FormAnswers gives for the question. It starts at column 43, so
  // 38 characters fit up to column 80 and the other 11 go to columns 1 to 11 of the next row.
  const std::string answer = "Yes, I draw every menu myself in ANSI and ASCII!!";
  ASSERT_EQ(answer.size(), 49u);
  EXPECT_EQ(t.RowText(13, 43, 80), answer.substr(0, 38));
  EXPECT_EQ(t.RowText(14, 1, 11), answer.substr(38));
}

TEST(FormScreen, OnlyComposerSetsABlackBackground) {
  struct Case {
    qm::AppKind kind;
    int background;
  } cases[] = {{qm::AppKind::Comp, 0}, {qm::AppKind::Prog, 3}};
  for (const Case& c : cases) {
    TestMachine t;
    t.con().TextBackground(3);  // the menu's highlight, when the last entry was chosen
    t.con().TextColor(11);
    TypeForm(t, c.kind);
    qm::RunForm(t.program, c.kind);
    // The last question's label on row 16 and its answer.
    EXPECT_EQ(t.cells().Attr(15, 16) >> 4, c.background);
    EXPECT_EQ(t.cells().Attr(15, 16) & 15, 15);
    EXPECT_EQ(t.cells().Char(15, 16), 'M');
  }
}

TEST(FormScreen, DistKeepsItsAgreementsOnScreen) {
  TestMachine t;
  TypeForm(t, qm::AppKind::Dist);
  qm::RunForm(t.program, qm::AppKind::Dist);
  // 0xFE is the square in code page 437. Label, square and space take 43 cells from column 15, so
  // the answer starts at column 58. The check of row 4 shows that the first answer is still there
  // when the last one has been given.
  EXPECT_EQ(t.RowText(18, 15, 60), "to Download the newest Releases [Yes/No] \xFE Yes");
  EXPECT_EQ(t.RowText(4, 15, 41), "Real Name      \xFE John Smith");
}

TEST(FormScreen, TheColourWaveRunsOnIntoTheNextForm) {
  TestMachine t;
  TypeForm(t, qm::AppKind::Dist);
  qm::RunForm(t.program, qm::AppKind::Dist);
  // 59 characters typed into the text fields of Dist: the wave stands at step 3.
  EXPECT_EQ(t.program.state.TypeColorStep, 3);
  // The wave has eight steps, so 59 characters make seven rounds and 3 more, and the next form
  // starts at step 4. This count marks where the frames of Dist end: both forms put the same name
  // in the same cells, so the search below must not begin among the older frames.
  const std::size_t dist_frames = t.backend.Frames().size();
  TypeForm(t, qm::AppKind::Prog);
  qm::RunForm(t.program, qm::AppKind::Prog);
  const auto& frames = t.backend.Frames();
  std::size_t at = dist_frames;
  while (at < frames.size() && frames[at].cells.Char(33, 4) != 'o') ++at;
  ASSERT_LT(at, frames.size());
  EXPECT_EQ(frames[at].cells.Char(32, 4), 'J');
  EXPECT_EQ(frames[at].cells.Attr(32, 4) & 15, 9) << "step 4, light blue";
  EXPECT_EQ(frames[at].cells.Attr(33, 4) & 15, 1) << "step 5, blue";
}

}  // namespace
