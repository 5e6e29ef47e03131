#include "forms/forms.h"

#include <span>
#include <string_view>

#include "core/form_catalogue.h"
#include "core/program.h"
#include "forms/answer_file.h"
#include "forms/input_widgets.h"
#include "screen/palette_fades.h"
#include "screen/screen_images.h"

namespace qm {
namespace {

constexpr uint8_t kLabelColumn = 15;

void RunSteps(Program& p, std::span<const Step> steps) {
  for (const Step& s : steps) {
    switch (s.op) {
      case Op::kLabel:
        ShowLabel(p, kLabelColumn, s.n, s.text);
        break;
      case Op::kGoto:
        p.con.GotoXY(kLabelColumn, s.n);
        break;
      case Op::kEndLine:
        WriteAnswerLine(p, {});
        break;
      case Op::kIndent:
        WriteAnswerText(p, kAnswerIndent);
        break;
      case Op::kText:
        ReadTextField(p, s.n);
        break;
      case Op::kPhone:
        ReadPhoneField(p);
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

void RunForm(Program& p, AppKind kind) {
  const Form& form = FormOf(kind);
  ShowScreen(p.con, FormScreen());
  if (kind != AppKind::Dist) FadeIn(p.con, p.palette, 1);
  CreateAnswerFile(p, form.file);
  WriteLogo(p);
  WriteAnswerLine(p, form.title);
  WriteAnswerLine(p, {});
  if (kind == AppKind::Dist) FadeIn(p.con, p.palette, 10);
  if (kind == AppKind::Comp) p.con.TextBackground(0);
  RunSteps(p, ContactSteps());
  RunSteps(p, form.agreements);
  if (kind != AppKind::Dist) ClearQuestionArea(p);
  RunSteps(p, form.rest);
  CloseAnswerFile(p);
  if (p.state.AnswerFile.Failed()) AwaitLostAnswersKey(p);
}

}  // namespace qm
