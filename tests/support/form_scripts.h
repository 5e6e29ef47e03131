#pragma once
// Typed answers for every form and the answer files they must give.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_kind.h"
#include "driver/program.h"
#include "support/headless.h"
#include "support/test_machine.h"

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

// A whole-program key script, kept as steps so that its beginning can be
// replayed to see the state it leaves.
class KeyScript {
 public:
  using Step = std::function<void(qmtest::HeadlessBackend&)>;

  // Picks the kind in the menu, moving the highlight from where the last
  // pick left it (the first entry at the start), and passes the scriptor
  // screen for Vscr.
  void Pick(qm::AppKind kind);
  // Types the answers of fields [first, last) of the kind's form, each with Enter.
  void Answers(qm::AppKind kind, std::size_t first = 0, std::size_t last = SIZE_MAX);
  void Type(std::string_view keys);
  void Then(Step step) { steps_.push_back(std::move(step)); }
  void LoadInto(qmtest::HeadlessBackend& backend) const;

 private:
  std::vector<Step> steps_;
  qm::AppKind highlighted_ = qm::AppKind::Dist;  // the menu keeps it across forms
};

// Types the script on the machine and runs the whole program with /N;
// returns its exit code.
int RunScript(TestMachine& t, const KeyScript& script, const qm::RunOptions& options = {});

// The whole expected answer file: the logo lines, then the hand-written body.
std::string ExpectedAnswerFile(qm::AppKind kind);
std::string ReadFileBytes(const std::filesystem::path& path);
// Splits at CR LF; a last piece without CR LF is kept as it is.
std::vector<std::string> SplitCrLf(const std::string& bytes);

}  // namespace qmtest
