#pragma once
// The form's side of its answer file: created as the form starts, filled as
// its labels and fields are drawn, closed at its last question, and a notice
// on the form screen the moment the answers stop reaching it.
#include <string>
#include <string_view>

namespace qm {

struct Program;

void CreateAnswerFile(Program& p, const std::string& name);
void WriteAnswerLine(Program& p, std::string_view text);
void WriteAnswerText(Program& p, std::string_view text);
void WriteLogo(Program& p);
void CloseAnswerFile(Program& p);

// The notice on the form screen that the answers could not be saved, on
// rows 19 and 20 of the frame's interior, below every question. Unless it asks
// for a key, the cursor and the colours are left as they were.
void ShowSaveNotice(Program& p, bool press_a_key);

}  // namespace qm
