/*
 * Builds the names of answer directories and creates them on disk. The two naming functions touch
 * no disk; the Make functions create the answer directory first, then the named one inside it, and
 * return its path. MakeCallerDir takes a directory that is there already, while MakeNewCallerDir
 * insists on making one. A failure comes back as false or an empty path, with the reason in *error
 * unless error is null.
 */
#include "door/caller_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/disk_files.h"

namespace door {
namespace {

// 64-bit FNV-1a, xor before multiply. The result is part of directory names on disk, so a change
// here would send known callers to new, empty directories.
uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    // Without the cast a byte from 0x80 up would sign-extend where char is signed and flip the
    // high bits of h too.
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

bool SafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// A directory just made: its name to the disk, so that the answer files
// made durable in it later are not lost with it in a crash of the machine.
// The directory is there whatever the sync says.
void SyncParentOf(const std::string& path) {
  // Trailing slashes are skipped first: "a/b/" gives the parent "a/", "/b" gives "/", and a bare
  // "b" gives ".".
  const std::size_t end = path.find_last_not_of('/');
  const std::size_t slash = end == std::string::npos ? end : path.rfind('/', end);
  const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    host::SyncData(fd);
    close(fd);
  }
}

// follow_link: a link to a directory will do (the sysop's own top level);
// otherwise a link is refused like any other non-directory.
bool EnsureDir(const std::string& path, bool follow_link, unsigned mode, std::string* error) {
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) {
    SyncParentOf(path);
    return true;
  }
  // Kept at once, since the stat below may overwrite errno.
  const int mkdir_error = errno;
  struct stat st {};
  const int r = follow_link ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (mkdir_error == EEXIST && r == 0 && S_ISDIR(st.st_mode)) return true;
  // The reason is mkdir's own error first, then that of stat, and ENOTDIR when something else
  // holds the name.
  const int why = mkdir_error != EEXIST ? mkdir_error : r != 0 ? errno : ENOTDIR;
  if (error != nullptr) *error = path + ": " + std::strerror(why);
  return false;
}

}  // namespace

std::string CallerDirName(long user_number, std::string_view handle) {
  std::string safe;
  for (char c : handle) {
    if (safe.size() == kCallerNameChars) break;
    safe += SafeChar(c) ? c : '_';
  }
  // Only an empty handle gets here, as each byte of a handle adds one character.
  if (safe.empty()) safe = "caller";
  char hash[17];
  // Hashes the raw handle, not the safe one: "a b" and "a_b" both become "a_b" and differ only
  // here.
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(handle)));
  return std::to_string(user_number < 0 ? 0 : user_number) + "-" + safe + "-" + hash;
}

bool MakeAnswerDir(const std::string& answer_dir, unsigned dir_mode, std::string* error) {
  return EnsureDir(answer_dir, true, dir_mode, error);
}

std::string MakeCallerDir(const std::string& answer_dir, const std::string& name,
                          std::string* error, unsigned dir_mode) {
  if (!EnsureDir(answer_dir, true, dir_mode, error)) return {};
  const std::string path = answer_dir + "/" + name;
  if (!EnsureDir(path, false, dir_mode, error)) return {};
  return path;
}

std::string AnonymousCallDirName(const struct timespec& utc, long pid) {
  struct tm tm {};
  const time_t seconds = utc.tv_sec;
  gmtime_r(&seconds, &tm);
  char name[80];
  std::snprintf(name, sizeof name, "anonymous-%04d%02d%02dT%02d%02d%02d.%06ldZ-%ld",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long>(utc.tv_nsec / 1000), pid);
  return name;
}

std::string MakeNewCallerDir(const std::string& answer_dir, const std::string& name,
                             std::string* error, unsigned dir_mode) {
  constexpr int kTries = 100;
  if (!EnsureDir(answer_dir, true, dir_mode, error)) return {};
  for (int n = 1; n <= kTries; ++n) {
    std::string path = answer_dir + "/" + name;
    if (n > 1) {
      path += '-';
      path += std::to_string(n);
    }
    // mkdir is itself the test for a free name, so two doors at once cannot both get the same
    // directory.
    if (mkdir(path.c_str(), static_cast<mode_t>(dir_mode)) == 0) {
      SyncParentOf(path);
      return path;
    }
    if (errno != EEXIST) {
      if (error != nullptr) *error = path + ": " + std::strerror(errno);
      return {};
    }
  }
  if (error != nullptr)
    *error = answer_dir + "/" + name + ": taken " + std::to_string(kTries) + " times";
  return {};
}

}  // namespace door
