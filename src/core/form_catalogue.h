#pragma once
// What every form asks and what its answer file holds: the steps a form
// runs (forms/), and the layout of the file they write, which a reader of
// the files matches them against (sysop/).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_kind.h"
#include "kit/kit.h"

namespace qm {

// A form is a table of steps, each one letter named for what it does:
//   L r   Label: its text goes into the answer file and is drawn at column 15 of row r
//   G r   Go to: the next field takes its input at column 15 of row r
//   E     End of line: a bare line end in the answer file
//   I     Indent: four blanks in the answer file
//   T n   Text field with limit n (it takes at most n - 1 characters)
//   P     Phone field
// A field right after a label takes its input just behind the label's text.
enum class Op : uint8_t { kLabel, kGoto, kEndLine, kIndent, kText, kPhone };

struct Step {
  Op op;
  uint8_t n = 0;  // the row of L and G, the limit of T
  std::string_view text{};
};

struct Form {
  const char* file;
  std::string_view title;
  std::span<const Step> agreements;
  std::span<const Step> rest;  // what follows the agreements
};

// The steps every form begins with: who the applicant is.
std::span<const Step> ContactSteps();
const Form& FormOf(AppKind kind);

// What a label puts into the answer file: a blank, the middle dot, a blank,
// the text and one blank.
std::string LabelFragment(std::string_view text);
// Four blanks in the answer file.
inline constexpr std::string_view kAnswerIndent = "    ";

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

// The layout of the answer file of a kit's application type `type`; its
// views are into the kit, which must outlive it.
FormLayout KitFormLayout(const kit::Kit& kit, std::size_t type);

}  // namespace qm
