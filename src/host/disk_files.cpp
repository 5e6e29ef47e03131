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

pc::FileService::Opened DiskFiles::Create(const std::string& name) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, errno};
  return {fd, 0};
}

int DiskFiles::Write(int handle, std::string_view bytes) {
  return WriteAll(handle, bytes);
}

pc::FileService::Closed DiskFiles::Close(int handle, bool) {
  return {::close(handle) != 0 && errno != EINTR ? errno : 0, {}, {}};
}

}  // namespace host
