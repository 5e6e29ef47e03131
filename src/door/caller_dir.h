#pragma once
// Where a caller's answer files go: one subdirectory of the sysop's answer
// directory per caller, named so that no handle can reach outside it or into
// another caller's.
#include <ctime>
#include <string>
#include <string_view>

namespace door {

inline constexpr std::size_t kCallerNameChars = 40;

// "<user number>-<handle made safe>-<16 hex digits of a hash of the raw handle>".
// The safe part keeps letters, digits, '-' and '_' (everything else becomes
// '_') and at most kCallerNameChars of them; the user number before the first
// '-' keeps distinct BBS users apart, the hash distinct handles of user 0.
std::string CallerDirName(long user_number, std::string_view handle);

// Creates the answer directory (mode dir_mode, less the umask) when missing;
// it may be a link to a directory. False with a reason in *error.
bool MakeAnswerDir(const std::string& answer_dir, unsigned dir_mode, std::string* error);
// The directory of an anonymous call, "anonymous-<YYYYMMDDTHHMMSS.uuuuuuZ>-<pid>":
// the call's start in UTC to the microsecond, so the names sort in the order
// of the calls, and the door's process id, which no other call has then.
std::string AnonymousCallDirName(const struct timespec& utc, long pid);
// Creates <answer_dir>/<name> (and answer_dir itself when missing) as a new
// directory: one that is there already is never taken, "-2", "-3", ... are
// added to the name then. Returns the path, or an empty string with a reason
// in *error.
std::string MakeNewCallerDir(const std::string& answer_dir, const std::string& name,
                             std::string* error, unsigned dir_mode = 0750);

// Creates <answer_dir>/<name> (and answer_dir itself) when missing; returns the
// path, or an empty string with a reason in *error. The caller's directory
// may not be a link.
std::string MakeCallerDir(const std::string& answer_dir, const std::string& name,
                          std::string* error, unsigned dir_mode = 0750);

}  // namespace door
