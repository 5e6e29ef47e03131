#include "host/disk_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace host {
namespace {

pc::FileService::Opened OpenFile(const std::string& name, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, errno};
  return {fd, 0};
}

}  // namespace

pc::FileService::Opened DiskFiles::Create(const std::string& name) {
  return OpenFile(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

pc::FileService::Opened DiskFiles::CreateNew(const std::string& name) {
  return OpenFile(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0640);
}

int DiskFiles::Write(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : ENOSPC;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int DiskFiles::Close(int handle) {
  return ::close(handle) != 0 && errno != EINTR ? errno : 0;
}

int DiskFiles::Remove(const std::string& name) {
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

int DiskFiles::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int DiskFiles::RenameNoReplace(const std::string& from, const std::string& to) {
  if (way_ == NoReplaceWay::kRenameFlag) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    way_ = NoReplaceWay::kLink;  // the file system refuses the flag
  }
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int DiskFiles::MoveAside(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return ENOENT;  // a link or a directory stays where it is
  return Rename(from, to);
}

std::string DiskFiles::TemporarySuffix() {
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static uint64_t fallback = 0;
    random = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL + ++fallback;
  }
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, ".%d.%016llx.tmp", ::getpid(),
                static_cast<unsigned long long>(random));
  return suffix;
}

}  // namespace host
