#pragma once
// Typed answers for every form and the answer files they must give.
#include <filesystem>
#include <string>
#include <vector>

#include "driver/program_state.h"
#include "pc/headless.h"

namespace qmtest {

// A fresh directory made current for one test, removed afterwards.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

const char* AnswerFileName(qm::AppKind kind);

// The keys typed into each field of the form, in order; Enter ends each one.
const std::vector<std::string>& FormAnswers(qm::AppKind kind);

// Menu keys that pick the kind from the first entry, and the scriptor
// screen's key for Vscr.
void SelectInMenu(pc::HeadlessBackend& backend, qm::AppKind kind);
// Types the answers of fields [first, last) of the kind's form, each with Enter.
void TypeAnswers(pc::HeadlessBackend& backend, qm::AppKind kind, std::size_t first = 0,
                 std::size_t last = SIZE_MAX);

// The whole expected answer file: the logo lines, then the hand-written body.
std::string ExpectedAnswerFile(qm::AppKind kind);
std::string ReadFileBytes(const std::filesystem::path& path);
// Splits at CR LF; a last piece without CR LF is kept as it is.
std::vector<std::string> SplitCrLf(const std::string& bytes);

}  // namespace qmtest
