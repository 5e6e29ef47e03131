#include "door/caller_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/disk_files.h"

namespace door {
namespace {

// A process of another user answers EPERM: it is there all the same.
bool WriterAlive(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

constexpr int kTemporaryAttempts = 100;

int OpenDir(const char* path) {
  return ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The bytes of a plain file of the directory to the disk (never through a
// link); it goes on to be named whatever this says.
void SyncFileAt(int dir_fd, const std::string& name) {
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  host::SyncData(fd);
  ::close(fd);
}

}  // namespace

std::unique_ptr<CallerFiles> CallerFiles::Open(const std::string& dir, std::string* error,
                                               NoReplaceWay way) {
  const int fd = OpenDir(dir.c_str());
  if (fd < 0) {
    if (error != nullptr) *error = dir + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<CallerFiles>(new CallerFiles(fd, way));
}

CallerFiles::CallerFiles() : CallerFiles(OpenDir("."), NoReplaceWay::kRenameFlag) {}

CallerFiles::~CallerFiles() {
  for (const auto& [fd, filling] : open_) {
    ::close(fd);
    ::unlinkat(dir_fd_, filling.temporary.c_str(), 0);
  }
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

// A name nobody can guess, made only by this create: whatever stands there
// already (a file, a planted link) makes it try another.
pc::FileService::Opened CallerFiles::Create(const std::string& name) {
  if (dir_fd_ < 0) return {-1, EBADF};
  int error = EEXIST;
  for (int attempt = 0; attempt < kTemporaryAttempts && error == EEXIST; ++attempt) {
    std::string temporary = name + TemporarySuffix();
    const int fd =
        ::openat(dir_fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 static_cast<mode_t>(new_file_mode_));
    if (fd >= 0) {
      open_[fd] = {name, std::move(temporary)};
      return {fd, 0};
    }
    error = errno == EINTR ? EEXIST : errno;
  }
  return {-1, error};
}

int CallerFiles::Write(int handle, std::string_view bytes) {
  if (open_.count(handle) == 0) return EBADF;
  return host::WriteAll(handle, bytes);
}

pc::FileService::Closed CallerFiles::Close(int handle, bool keep) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return {EBADF, {}, {}, {}};
  const Filling filling = std::move(it->second);
  open_.erase(it);
  Closed closed;
  if (durable_ && keep) closed.error = host::SyncData(handle);
  if (::close(handle) != 0 && errno != EINTR && closed.error == 0) closed.error = errno;
  if (!keep || closed.error != 0) {
    ::unlinkat(dir_fd_, filling.temporary.c_str(), 0);  // not worth an earlier file
    return closed;
  }
  closed.kept_as = PlaceWithoutReplacing(filling.temporary, filling.name, &closed.error);
  if (closed.kept_as.empty()) {
    // The answers cannot be given a name: they go with their temporary file,
    // so that what the caller, the log and the hook are told and what the
    // directory holds agree (a file left behind would pass for a call cut
    // short).
    ::unlinkat(dir_fd_, filling.temporary.c_str(), 0);
    if (closed.error == EEXIST) {
      closed.reason = "every name from " + filling.name + " to " +
                      NumberedName(filling.name, kMaxNumberedNames) + " is taken";
    }
  }
  if (durable_) host::SyncData(dir_fd_);  // the name; it is given, whatever this says
  return closed;
}

std::vector<CallerFiles::Leftover> CallerFiles::KeepLeftovers() {
  std::vector<Leftover> kept;
  const int list_fd = ::openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = list_fd >= 0 ? ::fdopendir(list_fd) : nullptr;
  if (d == nullptr) {
    if (list_fd >= 0) ::close(list_fd);
    return kept;
  }
  std::vector<Leftover> found;
  while (const dirent* e = ::readdir(d)) {
    const auto t = pc::ParseTemporaryName(e->d_name);
    if (!t || t->pid == ::getpid() || !t->name.starts_with("QM_") || WriterAlive(t->pid)) continue;
    struct stat st {};
    if (::fstatat(dir_fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    found.push_back({e->d_name, t->name, t->pid, {}, 0});
  }
  ::closedir(d);
  std::sort(found.begin(), found.end(),
            [](const Leftover& a, const Leftover& b) { return a.temporary < b.temporary; });
  for (Leftover& left : found) {
    // The door that wrote it never synced it: its bytes go first, as a
    // finished file's do.
    if (durable_) SyncFileAt(dir_fd_, left.temporary);
    left.kept_as = PlaceWithoutReplacing(left.temporary, left.name, &left.error);
    // Another node that starts at the same moment may have taken it first.
    if (left.kept_as.empty() && left.error == ENOENT) continue;
    kept.push_back(std::move(left));
  }
  if (durable_ && !kept.empty()) host::SyncData(dir_fd_);
  return kept;
}

int CallerFiles::RenameNoReplace(const std::string& from, const std::string& to) {
  if (way_ == NoReplaceWay::kRenameFlag) {
    if (::renameat2(dir_fd_, from.c_str(), dir_fd_, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    way_ = NoReplaceWay::kLink;  // the file system refuses the flag
  }
  if (::linkat(dir_fd_, from.c_str(), dir_fd_, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dir_fd_, from.c_str(), 0);
  return 0;
}

std::string CallerFiles::PlaceWithoutReplacing(const std::string& from, const std::string& name,
                                               int* error) {
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string to = NumberedName(name, n);
    const int failed = RenameNoReplace(from, to);
    if (failed == 0) return to;
    if (failed != EEXIST) {
      *error = failed;
      return {};
    }
  }
  *error = EEXIST;
  return {};
}

std::string NumberedName(const std::string& name, int n) {
  if (n <= 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::size_t stem = (dot == std::string::npos || dot == 0) ? name.size() : dot;
  std::string numbered = name.substr(0, stem);
  numbered.append("-").append(std::to_string(n)).append(name, stem, std::string::npos);
  return numbered;
}

std::string TemporarySuffix() {
  uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static uint64_t fallback = 0;
    random = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ULL + ++fallback;
  }
  return pc::TemporarySuffixFor(::getpid(), random);
}

}  // namespace door
