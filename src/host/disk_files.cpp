#include "host/disk_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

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

int SyncData(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == EROFS ? 0 : errno;
  }
  return 0;
}

pc::FileService::Opened DiskFiles::Create(const std::string& name) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, errno};
  if (durable_) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      SyncData(dir_fd);  // a new name; the file is there whatever this says
      ::close(dir_fd);
    }
  }
  return {fd, 0};
}

int DiskFiles::Write(int handle, std::string_view bytes) {
  return WriteAll(handle, bytes);
}

pc::FileService::Closed DiskFiles::Close(int handle, bool keep) {
  Closed closed;
  if (durable_ && keep) closed.error = SyncData(handle);
  if (::close(handle) != 0 && errno != EINTR && closed.error == 0) closed.error = errno;
  return closed;
}

}  // namespace host
