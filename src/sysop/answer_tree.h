#pragma once
// The answer directory as the door leaves it: one directory per caller, in it
// the caller's answer files (QM_DIST.APP, QM_DIST-2.APP, ...).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sysop/application.h"
#include "sysop/caller_record.h"

namespace sysop {

struct AnswerEntry {
  std::string path;         // absolute
  int64_t modified_ns = 0;  // when the door put the file there
  CallerRecord caller;
  qm::AppKind kind = qm::AppKind::Dist;  // read from the file, else from its name
  Application application;
  // A temporary file whose writer is gone (a door killed mid-form): the
  // answers it holds, never given their name.
  bool interrupted = false;
};

// Reads one answer file (a link, a device or a file far larger than any form
// writes is refused); nothing when it cannot be read, with the reason.
std::optional<std::string> ReadAnswerBytes(const std::string& path, std::string* error);

// Every answer file below the directory, newest first. Files and directories
// that cannot be read are skipped, each with a line in *problems. Nothing
// when the directory itself cannot be read.
std::optional<std::vector<AnswerEntry>> ScanAnswers(const std::string& dir, std::string* error,
                                                    std::vector<std::string>* problems);

struct AnswerFilter {
  std::optional<qm::AppKind> form;
  std::string caller;              // a user number or a handle (letter case does not count)
  std::optional<int64_t> since_s;  // seconds since the epoch
};
bool Matches(const AnswerEntry& entry, const AnswerFilter& filter);

// "dist", "QM_DIST", "qm_dist.app", ...
std::optional<qm::AppKind> ParseFormName(const std::string& text);
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]" or with a T, local time.
std::optional<int64_t> ParseLocalTime(const std::string& text);

}  // namespace sysop
