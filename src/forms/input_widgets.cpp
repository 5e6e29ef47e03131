/*
 * Reads keys and draws a form's questions, with the spinner as the shared key wait beneath both
 * fields. A label opens a line in the answer file without ending it; the field that follows
 * collects its value in memory and writes it with the line end on Enter. Spinner and typing colour
 * steps live in the program state, so they carry on from one field to the next.
 */
#include "forms/input_widgets.h"

#include <array>

#include "core/form_catalogue.h"
#include "core/program.h"
#include "forms/answer_file.h"
#include "screen/pipe_text.h"

namespace qm {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kFieldFrameMs = 10;
constexpr uint8_t kLabelStepMs = 5;

constexpr std::array<uint8_t, 4> SpinnerFrames = {0xB3, '\\', 0xC4, '/'};
constexpr std::array<std::string_view, 8> TypeColorCodes = {"|W", "|C", "|c", "|B",
                                                            "|b", "|B", "|c", "|C"};
constexpr std::array<std::string_view, 5> LabelFadeCodes = {"|b", "|B", "|c", "|C", "|W"};
constexpr std::string_view kPhoneDigitCode = "|w";
constexpr std::string_view kPhoneDash = "|D-";
constexpr std::string_view kBlankDash = "\b \b\b";  // blanks the dash, lands on the digit before it

constexpr uint8_t kQuestionLeft = 15;
constexpr uint8_t kQuestionWidth = 53;  // columns 15 to 67
constexpr uint8_t kQuestionTop = 4;
constexpr uint8_t kQuestionBottom = 18;

bool IsDigit(uint8_t key) {
  return key >= '0' && key <= '9';
}

void EndField(Program& p, const std::string& value) {
  WriteAnswerLine(p, value);
  p.con.WriteLine();
}

}  // namespace

uint8_t WaitKeySpinning(Program& p, uint8_t frame_ms) {
  Console& con = p.con;
  uint8_t& step = p.state.SpinnerStep;
  const uint8_t x = con.WhereX();
  const uint8_t y = con.WhereY();
  for (;;) {
    con.TextColor(15);
    con.WriteChar(SpinnerFrames[step - 1]);
    con.GotoXY(x, y);
    con.Delay(frame_ms);
    con.WriteChar(' ');
    con.GotoXY(x, y);
    if (++step == 5) step = 1;
    // Tested after the cell is blanked and the cursor put back, so the caller's echo lands on a
    // clean cell. At least one frame is shown even when a key is already waiting.
    if (con.KeyPressed()) break;
  }
  return con.ReadKey();
}

std::string ReadTextField(Program& p, uint8_t limit) {
  uint8_t& color_step = p.state.TypeColorStep;
  std::string value;
  int n = 1;  // one more than the characters taken
  for (;;) {
    const uint8_t key = WaitKeySpinning(p, kFieldFrameMs);
    if (key == kBackspace) {
      if (n > 1) {
        // The step can drop to 0 after a wrap from 8 to 1; the next character raises it before it
        // is used as an index.
        if (color_step > 0) --color_step;
        value.pop_back();
        --n;
        p.con.WriteChar(kBackspace);
      }
      continue;
    }
    if (key == kEnter) break;
    // With a limit of 4, n goes 1, 2, 3, 4 and three characters are taken; further ones are
    // dropped until Backspace or Enter.
    if (n < limit) {
      color_step = color_step >= 8 ? 1 : color_step + 1;
      std::string echo(TypeColorCodes[color_step - 1]);
      echo += static_cast<char>(key);
      WritePiped(p.con, echo);
      value += static_cast<char>(key);
      ++n;
    }
  }
  EndField(p, value);
  return value;
}

std::string ReadPhoneField(Program& p) {
  std::string value;
  int pos = 1;  // one more than the digits taken
  for (;;) {
    const uint8_t key = WaitKeySpinning(p, kFieldFrameMs);
    // Positions 4 and 7 follow a dash, so one Backspace takes the dash and the digit before it:
    // "555-" becomes "55" and pos goes from 4 to 3. The digit itself is blanked on screen by the
    // next spinner frame.
    if (key == kBackspace && (pos == 4 || pos == 7)) {
      p.con.Write(kBlankDash);
      value.resize(value.size() - 2);
      --pos;
      continue;
    }
    if (key == kBackspace && pos > 1) {
      p.con.WriteChar(kBackspace);
      value.pop_back();
      --pos;
      continue;
    }
    if (key == kEnter) break;
    if (!IsDigit(key)) continue;
    if (pos < 11) {
      std::string echo(kPhoneDigitCode);
      echo += static_cast<char>(key);
      WritePiped(p.con, echo);
      value += static_cast<char>(key);
    }
    // Checked before pos moves on, so the dash comes with the third and sixth digits. After the
    // tenth digit pos stays at 11 and more digits are ignored.
    if (pos == 3 || pos == 6) {
      WritePiped(p.con, kPhoneDash);
      value += '-';
    }
    if (pos < 11) ++pos;
  }
  EndField(p, value);
  return value;
}

void ShowLabel(Program& p, uint8_t column, uint8_t row, std::string_view text) {
  // Written once, outside the loop, since the five passes below only redraw the same text in
  // brighter colours.
  WriteAnswerText(p, LabelFragment(text));
  for (std::string_view code : LabelFadeCodes) {
    p.con.GotoXY(column, row);
    WritePiped(p.con, std::string(code) + std::string(text));
    p.con.Delay(kLabelStepMs);
  }
}

void ClearQuestionArea(Program& p) {
  const std::string blanks(kQuestionWidth, ' ');
  for (uint8_t row = kQuestionTop; row <= kQuestionBottom; ++row) {
    p.con.GotoXY(kQuestionLeft, row);
    p.con.Write(blanks);
    p.con.WriteLine();
  }
}

}  // namespace qm
