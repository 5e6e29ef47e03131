#include "host/disk_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace host {
namespace {

// Renames a plain file out of the way, replacing what has the new name;
// false when no plain file has the old name (nothing, a link, a directory)
// or it cannot be moved.
bool MoveAside(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : ENOSPC;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string BackupName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t stem = (dot == std::string::npos || dot == 0) ? name.size() : dot;
  return name.substr(0, stem) + ".BAK";
}

int SyncData(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == EROFS ? 0 : errno;
  }
  return 0;
}

pc::FileService::Opened DiskFiles::Create(const std::string& name) {
  std::string backup;
  if (earlier_ == Earlier::kKept && MoveAside(name, BackupName(name))) backup = BackupName(name);
  int fd = -1;
  do {
    fd = ::open(name.c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (follow_links_ ? 0 : O_NOFOLLOW), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (!backup.empty()) ::rename(backup.c_str(), name.c_str());  // nothing replaces it after all
    return {-1, error};
  }
  if (durable_) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      SyncData(dir_fd);  // a new name; the file is there whatever this says
      ::close(dir_fd);
    }
  }
  if (!backup.empty()) kept_[fd] = std::move(backup);
  return {fd, 0};
}

int DiskFiles::Write(int handle, std::string_view bytes) {
  return WriteAll(handle, bytes);
}

pc::FileService::Closed DiskFiles::Close(int handle, bool keep) {
  Closed closed;
  if (durable_ && keep) closed.error = SyncData(handle);
  if (::close(handle) != 0 && errno != EINTR && closed.error == 0) closed.error = errno;
  if (const auto it = kept_.find(handle); it != kept_.end()) {
    closed.replaced_kept_as = std::move(it->second);
    kept_.erase(it);
  }
  return closed;
}

}  // namespace host
