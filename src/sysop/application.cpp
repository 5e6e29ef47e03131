/*
 * Reads the bytes of an answer file back against the forms that could have written them. A form is
 * a list of pieces, fixed text or an answer; MatchLayout walks that list over the bytes, and
 * ReadApplication keeps the form that agrees furthest. QuestionsOf walks the same pieces to build
 * the questions, so its answer indices fit the answers read from a file. The forms live in one
 * shared list, the built-in kit's until UseKitForms replaces it, and every lookup by kind or file
 * name goes through it.
 */
#include "sysop/application.h"

#include <array>

#include "core/form_catalogue.h"
#include "kit/builtin_kit.h"
#include "pc/cp437.h"

namespace sysop {
namespace {

constexpr std::string_view kPromptMarker = "\xFE";

// Starts out as damaged, so a mismatch can return without setting a status.
struct Match {
  FileStatus status = FileStatus::kDamaged;
  std::size_t matched = 0;  // bytes that agree with the form
  std::vector<std::string> answers;
};

// Fixed pieces must agree byte for byte. An answer runs up to the next carriage return, which
// stays unread for the following piece to match. With the pieces "Name: ", answer, "\r", the bytes
// "Name: Bob" give kPartial, 9 bytes matched and no answers, since the unfinished answer is not
// kept. Empty input is partial too, unless the form has no pieces.
Match MatchLayout(std::string_view bytes, const qm::FormLayout& layout) {
  Match m;
  std::size_t pos = 0;
  for (const qm::AnswerPiece& piece : layout.pieces) {
    const std::string_view rest = bytes.substr(pos);
    if (piece.answer) {
      const std::size_t end = rest.find('\r');
      if (end == std::string_view::npos) {
        m.status = FileStatus::kPartial;  // the last answer was never ended
        m.matched = bytes.size();
        return m;
      }
      m.answers.emplace_back(rest.substr(0, end));
      pos += end;
      continue;
    }
    const std::size_t n = std::min(rest.size(), piece.bytes.size());
    if (rest.substr(0, n) != std::string_view(piece.bytes).substr(0, n)) {
      m.matched = pos;
      return m;
    }
    pos += n;
    // The bytes ran out inside a fixed piece that agreed so far, so the call ended here.
    if (n < piece.bytes.size()) {
      m.status = FileStatus::kPartial;
      m.matched = pos;
      return m;
    }
  }
  m.matched = pos;
  // Bytes left over after the last piece mean that the form did not write this file.
  m.status = pos == bytes.size() ? FileStatus::kComplete : FileStatus::kDamaged;
  return m;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "Real Name      \xFE " is asked as "Real Name".
std::string QuestionText(const std::vector<std::string_view>& labels) {
  std::string text;
  for (std::string_view label : labels) {
    label = TrimBlanks(label);
    if (label.ends_with(kPromptMarker)) label = TrimBlanks(label.substr(0, label.size() - 1));
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += label;
  }
  return pc::Cp437ToUtf8(TrimBlanks(text));
}

// Labels pile up until an answer comes and together make its question. A first answer without a
// label still opens a question, with empty text, so questions.back() always exists. Two answers
// under one label give that question the indices 0 and 1.
std::vector<Question> BuildQuestions(const qm::FormLayout& layout) {
  std::vector<Question> questions;
  std::vector<std::string_view> labels;
  std::size_t answer = 0;
  for (const qm::AnswerPiece& piece : layout.pieces) {
    if (!piece.label.empty()) labels.push_back(piece.label);
    if (!piece.answer) continue;
    // An answer with no label of its own continues the question before it.
    if (!labels.empty() || questions.empty()) questions.push_back({QuestionText(labels), {}});
    questions.back().answers.push_back(answer++);
    labels.clear();
  }
  return questions;
}

std::vector<qm::FormLayout> LayoutsOf(const kit::Kit& kit) {
  std::vector<qm::FormLayout> forms;
  for (std::size_t k = 0; k < kit.types.size(); ++k) forms.push_back(qm::KitFormLayout(kit, k));
  return forms;
}

// Built from the built-in kit on first use and shared by the whole program from then on.
std::vector<qm::FormLayout>& FormsInUse() {
  static std::vector<qm::FormLayout> forms = LayoutsOf(kit::BuiltinKit());
  return forms;
}

// Null when the kind lies beyond the list, which can happen with a kit of fewer forms; callers
// must check.
const qm::FormLayout* FormAt(qm::AppKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  return k < Forms().size() ? &Forms()[k] : nullptr;
}

}  // namespace

const std::vector<qm::FormLayout>& Forms() {
  return FormsInUse();
}

// Replaces the list's contents, so layouts and file names obtained from Forms() or FormFileName
// earlier must not be used afterwards.
void UseKitForms(const kit::Kit& kit) {
  FormsInUse() = LayoutsOf(kit);
}

std::string_view FormFileName(qm::AppKind kind) {
  const qm::FormLayout* form = FormAt(kind);
  return form != nullptr ? form->file : std::string_view();
}

const char* StatusName(FileStatus status) {
  switch (status) {
    case FileStatus::kComplete:
      return "complete";
    case FileStatus::kPartial:
      return "partial";
    case FileStatus::kDamaged:
      break;
  }
  return "damaged";
}

std::vector<Question> QuestionsOf(qm::AppKind kind) {
  const qm::FormLayout* form = FormAt(kind);
  return form != nullptr ? BuildQuestions(*form) : std::vector<Question>{};
}

// For QM_DIST-12.APP the part between stem and extension is "-12". The length test leaves at least
// two characters there, so number[0] and number[1] exist. QM_DIST-.APP and QM_DIST-02.APP are
// refused, and letter case counts.
std::optional<qm::AppKind> KindOfFileName(std::string_view name) {
  for (const qm::FormLayout& form : Forms()) {
    const qm::AppKind kind = form.kind;
    std::string_view file = form.file;  // QM_DIST.APP
    const std::string_view stem = file.substr(0, file.find('.'));
    const std::string_view ext = file.substr(stem.size());
    if (name == file) return kind;
    if (!name.starts_with(stem) || !name.ends_with(ext) || name.size() <= file.size() + 1) continue;
    std::string_view number = name.substr(stem.size(), name.size() - file.size());
    if (number[0] != '-' || number[1] == '0') continue;
    number.remove_prefix(1);
    if (number.find_first_not_of("0123456789") == std::string_view::npos) return kind;
  }
  return std::nullopt;
}

Application ReadApplication(std::string_view bytes, std::optional<qm::AppKind> named) {
  Application best;
  Match best_match;
  best_match.matched = 0;
  bool found = false;
  auto consider = [&](qm::AppKind kind) {
    const qm::FormLayout* form = FormAt(kind);
    if (form == nullptr) return;
    Match m = MatchLayout(bytes, *form);
    if (m.status == FileStatus::kDamaged) return;
    // The named form keeps a tie (the heads of all forms agree up to the title).
    if (found && m.matched <= best_match.matched) return;
    best_match = std::move(m);
    best.kind = kind;
    found = true;
  };
  if (named) consider(*named);
  // The named form comes round a second time here, but only ties with itself and changes nothing.
  for (const qm::FormLayout& form : Forms()) consider(form.kind);
  if (!found) {
    // No form fits: the kind is only what the file name claims, the status stays kDamaged and
    // there are no answers.
    best.kind = named;
    return best;
  }
  best.status = best_match.status;
  best.answers = std::move(best_match.answers);
  return best;
}

}  // namespace sysop
