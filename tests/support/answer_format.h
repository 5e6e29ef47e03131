#pragma once
// What every answer file must look like, whatever was typed into it.
#include <array>
#include <string>
#include <string_view>

#include "core/app_kind.h"

namespace qmtest {

struct AnswerKind {
  qm::AppKind kind;
  std::string_view title;  // CP437 bytes
  int lines;               // CR LF count of a finished form with no line feed typed
};
const std::array<AnswerKind, qm::kAppKinds>& AnswerKinds();

// Empty when `bytes` is a well-formed answer file of `kind`: the logo lines,
// two empty lines, the title, an empty line, body lines that each begin with
// a label fragment or an indent (or are empty), CR LF line ends and no byte
// the writer adds of its own. A finished file has the form's full line count
// and ends in an empty line; an unfinished one (the run ended inside the
// form) stops where the form waited for a key: after a line end or a blank.
std::string CheckAnswerFile(std::string_view bytes, const AnswerKind& kind, bool finished);

}  // namespace qmtest
