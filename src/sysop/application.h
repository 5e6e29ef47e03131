#pragma once
// One answer file read back against the form that writes it: which form, how
// far the caller got, and what was typed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_kind.h"
#include "core/form_catalogue.h"
#include "kit/kit.h"

namespace sysop {

enum class FileStatus {
  kComplete,  // every answer of the form, and nothing after the form's last line
  kPartial,   // the form's beginning, up to where the call ended
  kDamaged,   // not what any run of the form writes
};
const char* StatusName(FileStatus status);

// The forms the answer files are read against, in menu order: the built-in
// generator's, or those of the kit the door runs (qmanswers --kit). A form
// goes by its place in that order (qm::AppKind for the built-in seven).
const std::vector<qm::FormLayout>& Forms();
// The kit must outlive every reading.
void UseKitForms(const kit::Kit& kit);
// The answer file's name of a form of Forms(): QM_DIST.APP.
std::string_view FormFileName(qm::AppKind kind);

// A question as the form asks it, with the answers it takes (most take one;
// the skill ratings take two lines).
struct Question {
  std::string text;                  // UTF-8, without the layout blanks and the prompt marker
  std::vector<std::size_t> answers;  // indices into Application::answers
};
std::vector<Question> QuestionsOf(qm::AppKind kind);

struct Application {
  std::optional<qm::AppKind> kind;  // nothing when no form writes such a file
  FileStatus status = FileStatus::kDamaged;
  std::vector<std::string> answers;  // the values as typed, CP437, in the form's order
};

// The form whose answer files go by this name: QM_DIST.APP, and QM_DIST-2.APP,
// QM_DIST-3.APP, ... for a caller's later applications.
std::optional<qm::AppKind> KindOfFileName(std::string_view name);

// Reads the bytes against the named form first, then against every other.
Application ReadApplication(std::string_view bytes, std::optional<qm::AppKind> named);

}  // namespace sysop
