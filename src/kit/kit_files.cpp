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

FileRead DirectoryKitFiles::Read(std::string_view name) const {
  if (!IsPlainName(name)) return {std::nullopt, "not a plain name inside the kit"};
  const std::string path = Where(name);
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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
