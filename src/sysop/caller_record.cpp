#include "sysop/caller_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace sysop {
namespace {

constexpr std::size_t kMaxRecord = 4096;

std::optional<long> ParseNumber(const std::string& s) {
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::strtol(s.c_str(), nullptr, 10);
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
  const int fd = ::openat(dir_fd, kCallerRecordName,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) return errno == EEXIST;
  const std::string text = std::to_string(caller.user_number) + "\n" + caller.handle + "\n";
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

std::optional<CallerRecord> ReadCallerRecord(const std::string& dir) {
  const std::string path = dir + "/" + kCallerRecordName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text(kMaxRecord, '\0');
  const ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(n));
  const std::size_t eol = text.find('\n');
  if (eol == std::string::npos || text.back() != '\n' || text.size() < eol + 2) return std::nullopt;
  const auto number = ParseNumber(text.substr(0, eol));
  if (!number) return std::nullopt;
  return CallerRecord{*number, text.substr(eol + 1, text.size() - eol - 2)};
}

std::optional<CallerRecord> CallerFromDirName(const std::string& name) {
  const std::size_t first = name.find('-');
  const std::size_t last = name.rfind('-');
  if (first == std::string::npos || last <= first) return std::nullopt;
  const auto number = ParseNumber(name.substr(0, first));
  if (!number) return std::nullopt;
  return CallerRecord{*number, name.substr(first + 1, last - first - 1)};
}

}  // namespace sysop
