/*
 * Keeps the note that ties a caller's directory to a user number and handle, as two lines of text.
 * Writing first asks ReadCallerRecord whether a whole note exists, then builds a new one under a
 * temporary name and renames it into place. The final newline is what marks a note as whole, so
 * writer and reader must agree on it. CallerFromDirName is a separate source, recovering what it
 * can from the directory's name.
 */
#include "sysop/caller_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "cli/numbers.h"

namespace sysop {
namespace {

// A user number and a handle as a drop file or a command line gives it.
constexpr std::size_t kMaxRecord = 64 * 1024;

// Negative numbers are refused along with text that is no number.
std::optional<long> ParseNumber(const std::string& s) {
  const auto n = cli::ParseInteger(s, 0, std::numeric_limits<long>::max(), nullptr);
  if (!n) return std::nullopt;
  return static_cast<long>(*n);
}

}  // namespace

bool WriteCallerRecord(const std::string& dir, const CallerRecord& caller) {
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  const bool ok = WriteCallerRecord(dir_fd, caller);
  ::close(dir_fd);
  return ok;
}

bool WriteCallerRecord(int dir_fd, const CallerRecord& caller) {
  // A whole note stays as it is, even if it names another caller than the one given.
  if (ReadCallerRecord(dir_fd)) return true;
  // Written aside and renamed over whatever stands at the name (nothing, a
  // note a full disk left empty or cut short, a link), so that the note is
  // either whole or not there, and the next call mends it.
  const std::string temporary =
      std::string(kCallerRecordName) + "." + std::to_string(::getpid()) + ".tmp";
  // The process number in the name keeps two doors writing at once from sharing a temporary file.
  const int fd = ::openat(dir_fd, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) return false;
  const std::string text = std::to_string(caller.user_number) + "\n" + caller.handle + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so close must succeed before the rename
  // may replace the old note.
  const bool written = ::close(fd) == 0 && done == text.size();
  if (!written || ::renameat(dir_fd, temporary.c_str(), dir_fd, kCallerRecordName) != 0) {
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    return false;
  }
  return true;
}

std::optional<CallerRecord> ReadCallerRecord(const std::string& dir) {
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return std::nullopt;
  auto record = ReadCallerRecord(dir_fd);
  ::close(dir_fd);
  return record;
}

std::optional<CallerRecord> ReadCallerRecord(int dir_fd) {
  const int fd =
      ::openat(dir_fd, kCallerRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text(kMaxRecord, '\0');
  const ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  const std::size_t eol = text.find('\n');
  // A note cut short lacks the final newline. "12\n" alone is refused as well, for want of a
  // handle line, while "12\n\n" is a whole note with an empty handle.
  if (eol == std::string::npos || text.back() != '\n' || text.size() < eol + 2) return std::nullopt;
  const auto number = ParseNumber(text.substr(0, eol));
  if (!number) return std::nullopt;
  // For "12\nBob\n" eol is 2 and the size 7, so the handle starts at 3 and is 7 - 2 - 2 = 3 bytes
  // long.
  return CallerRecord{*number, text.substr(eol + 1, text.size() - eol - 2)};
}

// Splits at the first and the last dash, so dashes inside the handle survive: "12-Jo-Ann-ab3f"
// gives 12 and "Jo-Ann". A name with fewer than two dashes gives nothing.
std::optional<CallerRecord> CallerFromDirName(const std::string& name) {
  const std::size_t first = name.find('-');
  const std::size_t last = name.rfind('-');
  if (first == std::string::npos || last <= first) return std::nullopt;
  const auto number = ParseNumber(name.substr(0, first));
  if (!number) return std::nullopt;
  return CallerRecord{*number, name.substr(first + 1, last - first - 1)};
}

}  // namespace sysop
