#pragma once
// What became of one answer file, for the front end to tell its user or sysop.
#include <cstdint>
#include <string>

namespace qm {

enum class AnswerStatus : uint8_t {
  kComplete,  // the form ran to its end and every byte reached the file
  kPartial,   // the run ended mid-form (a break, a hang-up); the answers so far are kept
  kFailed,    // the file could not be created or written
};

struct AnswerReport {
  std::string form;  // the form's file name, such as QM_DIST.APP
  // The name the answers were kept under, such as QM_DIST-2.APP when files
  // are never replaced; for a failed file, the name it was to have.
  std::string path;
  AnswerStatus status = AnswerStatus::kComplete;
  std::string reason;  // why it failed (the system's words), empty otherwise
  // Where the file of that name that this one replaced was kept, such as
  // QM_DIST.BAK; empty when nothing was replaced or nothing kept.
  std::string replaced_kept_as;
};

}  // namespace qm
