#include "kit/kit_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kit {

bool IsPlainName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return false;
  }
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part =
        name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string DirectoryKitFiles::Where(std::string_view name) const {
  if (dir_.empty() || dir_ == ".") return std::string(name);
  return dir_ + (dir_.ends_with('/') ? "" : "/") + std::string(name);
}

namespace {

// Opens `name` (a plain name) inside the directory `dir` without following a
// symbolic link at any part of it: a link in a kit could lead anywhere on the
// machine, so none is taken, wherever it points. The directory itself is the
// one the user named and is taken as it is. Returns -1 with errno set.
int OpenInside(const std::string& dir, std::string_view name) {
  int at = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return -1;
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string part(name.substr(start, last ? slash : slash - start));
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    const int flags = last ? O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY
                           : O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY;
    const int fd = openat(at, part.c_str(), flags);
    int error = errno;
    if (fd < 0) {
      // A link fails as ELOOP or, where a directory is wanted, ENOTDIR: say
      // which it was.
      struct stat st {};
      if (fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        error = ELOOP;
    }
    close(at);
    if (fd < 0) {
      errno = error;
      return -1;
    }
    if (last) return fd;
    at = fd;
    start = slash + 1;
  }
}

}  // namespace

FileRead DirectoryKitFiles::Read(std::string_view name) const {
  if (!IsPlainName(name)) return {std::nullopt, "not a plain name inside the kit"};
  const int fd = OpenInside(dir_, name);
  if (fd < 0 && errno == ELOOP)
    return {std::nullopt, "a symbolic link (a kit's files are read only as they stand in it)"};
  if (fd < 0) return {std::nullopt, std::strerror(errno)};
  struct stat st {};
  FileRead result;
  if (fstat(fd, &st) != 0) {
    result.why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result.why = "not a regular file";
  } else if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) {
    result.why = "larger than 16 MB";
  } else {
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == bytes.size()) {
      result.bytes = std::move(bytes);
    } else {
      result.why = "could not be read whole";
    }
  }
  close(fd);
  return result;
}

FileRead MemoryKitFiles::Read(std::string_view name) const {
  if (!IsPlainName(name)) return {std::nullopt, "not a plain name inside the kit"};
  const auto it = files_.find(name);
  if (it == files_.end()) return {std::nullopt, "No such file or directory"};
  return {it->second, {}};
}

std::string WriteKitFiles(const MemoryKitFiles& files, const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return dir + ": " + error.message();
  if (!std::filesystem::is_empty(dir, error) || error)
    return dir + ": " +
           (error ? error.message() : "not empty; a kit is exported into a new or empty directory");
  for (const auto& [name, bytes] : files.All()) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return path.string() + ": cannot be written";
  }
  return {};
}

}  // namespace kit
