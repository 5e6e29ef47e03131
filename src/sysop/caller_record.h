#pragma once
// The door leaves a note of who the caller is in each caller's directory, so
// that the reading tool can show the handle exactly as the BBS gave it (the
// directory's name holds only a safe part of it).
#include <optional>
#include <string>

namespace sysop {

inline constexpr const char* kCallerRecordName = ".qm-caller";

struct CallerRecord {
  long user_number = 0;
  std::string handle;  // raw bytes, as the drop file gave them
};

// Writes <dir>/.qm-caller unless a whole one is there already (a directory
// belongs to one caller); one left empty or cut short (a full disk) is
// replaced. Never follows a link. False when it could not be written.
bool WriteCallerRecord(const std::string& dir, const CallerRecord& caller);
// The same in the directory open at dir_fd.
bool WriteCallerRecord(int dir_fd, const CallerRecord& caller);
// The note, when a whole one is there.
std::optional<CallerRecord> ReadCallerRecord(const std::string& dir);
std::optional<CallerRecord> ReadCallerRecord(int dir_fd);

// What the directory's own name tells: "<user number>-<safe handle>-<hash>".
std::optional<CallerRecord> CallerFromDirName(const std::string& name);

}  // namespace sysop
