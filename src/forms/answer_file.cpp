/*
 * Passes a form's text to the one writer in the program state and tells the user when that writer
 * starts to fail. A form creates the file, writes logo, labels and values, then closes it. The
 * writing and closing functions compare the failure flag from before and after their work, so
 * later writes to a failed file stay quiet.
 */
#include "forms/answer_file.h"

#include "core/program.h"
#include "screen/pipe_text.h"

namespace qm {
namespace {

constexpr uint8_t kNoticeColumn = 15;
constexpr uint8_t kSaveNoticeRow = 19;
constexpr std::string_view kNoticeHead =
    "|w\xFA|WQM|w\xFA |MERROR |m\xFE |WCant Save Answer File |w\xFA ";
constexpr std::string_view kNoticeLost = "           |m\xFE |WYour Answers are NOT being Saved!  ";
constexpr std::string_view kNoticeKey = "           |m\xFE |WAnswers NOT Saved, Press a Key.. ";

// Tells the user once, at the moment the answers stop reaching the file.
void NoteFailure(Program& p, bool failed_before) {
  if (!failed_before && p.state.AnswerFile.Failed()) ShowSaveNotice(p, false);
}

}  // namespace

void CreateAnswerFile(Program& p, const std::string& name) {
  p.state.AnswerFile.Create(name);
  // False here lets a new file's failure be reported even when the previous form's file had failed
  // too.
  NoteFailure(p, false);
}

void WriteAnswerText(Program& p, std::string_view text) {
  const bool failed_before = p.state.AnswerFile.Failed();
  p.state.AnswerFile.Append(text);
  NoteFailure(p, failed_before);
}

void WriteAnswerLine(Program& p, std::string_view text) {
  const bool failed_before = p.state.AnswerFile.Failed();
  p.state.AnswerFile.Append(text);
  p.state.AnswerFile.Append(kAnswerLineEnd);
  NoteFailure(p, failed_before);
}

void WriteLogo(Program& p) {
  for (std::string_view line : p.kit.logo) WriteAnswerLine(p, line);
  WriteAnswerLine(p, {});
  WriteAnswerLine(p, {});
}

void CloseAnswerFile(Program& p) {
  const bool failed_before = p.state.AnswerFile.Failed();
  p.state.AnswerFile.MarkComplete();
  p.state.AnswerFile.Close();
  NoteFailure(p, failed_before);
}

void ShowSaveNotice(Program& p, bool press_a_key) {
  Console& con = p.con;
  const uint8_t x = con.WhereX();
  const uint8_t y = con.WhereY();
  const uint8_t attr = con.TextAttr();
  con.TextBackground(0);
  con.GotoXY(kNoticeColumn, kSaveNoticeRow);
  WritePiped(con, std::string(kNoticeHead) + p.state.AnswerFile.Name());
  con.GotoXY(kNoticeColumn, kSaveNoticeRow + 1);
  WritePiped(con, press_a_key ? kNoticeKey : kNoticeLost);
  if (!press_a_key) {
    con.GotoXY(x, y);
    con.TextBackground((attr >> 4) & 7);
    // Bit 7 of the attribute goes back as 16 added to the colour: 0x9E restores background 1 and
    // text colour 14 + 16 = 30.
    con.TextColor(static_cast<uint8_t>((attr & 15) | ((attr & 0x80) != 0 ? 16 : 0)));
  }
}

}  // namespace qm
