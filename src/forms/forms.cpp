#include "forms/forms.h"

#include <string_view>
#include <vector>

#include "core/form_catalogue.h"
#include "core/program.h"
#include "forms/answer_file.h"
#include "forms/input_widgets.h"
#include "screen/palette_fades.h"
#include "screen/screen_images.h"

namespace qm {
namespace {

void RunSteps(Program& p, const std::vector<kit::Step>& steps) {
  for (const kit::Step& s : steps) {
    switch (s.kind) {
      case kit::StepKind::kLabel:
        ShowLabel(p, s.column, s.row, s.text);
        break;
      case kit::StepKind::kAnswerAt:
        p.con.GotoXY(s.column, s.row);
        break;
      case kit::StepKind::kLineEnd:
        WriteAnswerLine(p, {});
        break;
      case kit::StepKind::kIndent:
        WriteAnswerText(p, kAnswerIndent);
        break;
      case kit::StepKind::kText:
      case kit::StepKind::kChoice:
        ReadTextField(p, s.limit);
        break;
      case kit::StepKind::kPhone:
        ReadPhoneField(p);
        break;
      case kit::StepKind::kNewPage:
        ClearQuestionArea(p);
        break;
    }
  }
}

// The answers did not reach the file: the notice stays up until a key is
// pressed, so the user sees it before the menu comes back.
void AwaitLostAnswersKey(Program& p) {
  ShowSaveNotice(p, true);
  if (WaitKeySpinning(p, 10) == 0) p.con.ReadKey();
}

}  // namespace

void RunForm(Program& p, std::size_t type) {
  const kit::AppType& form = p.kit.types.at(type);
  ShowScreen(p.con, p.kit.form);
  if (!form.fade_in.after_heading) FadeIn(p.con, p.palette, form.fade_in.step_ms);
  CreateAnswerFile(p, form.answer_file);
  WriteLogo(p);
  WriteAnswerLine(p, form.heading);
  WriteAnswerLine(p, {});
  if (form.fade_in.after_heading) FadeIn(p.con, p.palette, form.fade_in.step_ms);
  // The menu leaves its highlight's background in force when the last entry
  // is the one chosen, so that form draws on black explicitly.
  if (type + 1 == p.kit.types.size()) p.con.TextBackground(0);
  RunSteps(p, form.steps);
  CloseAnswerFile(p);
  if (p.state.AnswerFile.Failed()) AwaitLostAnswersKey(p);
}

}  // namespace qm
