#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "driver/program_state.h"

namespace qm {

struct Program;

// Runs the whole form of one application type and writes its answer file.
void RunForm(Program& p, AppKind kind);

// What a form's answer file holds, for reading one back: the bytes every run
// writes, in order, and the places where the typed answers go.
struct AnswerPiece {
  bool answer = false;     // a typed value, which never holds a CR
  std::string bytes;       // what is always written here (empty for an answer)
  std::string_view label;  // the label's text when the bytes are its fragment
};

struct FormLayout {
  AppKind kind = AppKind::Dist;
  std::string_view file;  // the answer file's name, such as QM_DIST.APP
  std::string_view title;
  std::vector<AnswerPiece> pieces;  // from the file's first byte to its last
};

const FormLayout& AnswerFileLayout(AppKind kind);

}  // namespace qm
