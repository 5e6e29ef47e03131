/*
 * Follows a cursor, counted from 1, through a form's steps and records where each label and field
 * lands. Nothing is judged here: a field without a place is still listed, so that the form's check
 * can report it.
 */
#include "kit/form_walk.h"

namespace kit {
namespace {

constexpr int kRowAfterNewPage = 19;  // the clearing's last line end leaves the cursor there

}  // namespace

int FieldWidth(const Step& step) {
  switch (step.kind) {
    case StepKind::kText:
    case StepKind::kChoice:
      return step.limit > 0 ? step.limit - 1 : 0;
    case StepKind::kPhone:
      return kPhoneWidth;
    default:
      return 0;
  }
}

std::vector<Placed> WalkForm(const std::vector<Step>& steps) {
  std::vector<Placed> out;
  // A label of 6 characters at column 15, row 5 puts the next field at column 21; after that field
  // the cursor is at column 1, row 6.
  int x = 0, y = 0, page = 0;  // 0: no place yet
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    switch (s.kind) {
      case StepKind::kLabel:
        out.push_back({i, s.column, s.row, static_cast<int>(s.text.size()), false, true, page});
        x = s.column + static_cast<int>(s.text.size());
        y = s.row;
        break;
      case StepKind::kAnswerAt:
        x = s.column;
        y = s.row;
        break;
      case StepKind::kText:
      case StepKind::kPhone:
      case StepKind::kChoice:
        out.push_back({i, x, y, FieldWidth(s), true, y > 0, page});
        // Without a place the cursor stays unset, so a following field is marked unplaced too.
        if (y > 0) {
          x = 1;
          ++y;
        }
        break;
      case StepKind::kNewPage:
        ++page;
        x = 1;
        y = kRowAfterNewPage;
        break;
      case StepKind::kLineEnd:
      case StepKind::kIndent:
        break;
    }
  }
  return out;
}

}  // namespace kit
