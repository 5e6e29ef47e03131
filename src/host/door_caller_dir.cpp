/*
 * Builds a directory name from a caller's number and handle, and creates such a directory under an
 * answer directory. MakeCallerDir makes the parent first, then the child, and returns an empty
 * string as soon as either fails. A directory that already exists counts as success.
 */
#include "host/door_caller_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace host {
namespace {

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

bool SafeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool EnsureDir(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0750) == 0) return true;
  struct stat st {};
  // lstat does not follow links, so a symlink to a directory is refused too.
  if (errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (error != nullptr) *error = path + ": " + std::strerror(errno == EEXIST ? ENOTDIR : errno);
  return false;
}

}  // namespace

std::string CallerDirName(long user_number, std::string_view handle) {
  std::string safe;
  for (char c : handle) {
    if (safe.size() == kCallerNameChars) break;
    safe += SafeChar(c) ? c : '_';
  }
  if (safe.empty()) safe = "caller";
  char hash[17];
  // The hash covers the raw handle, so "A B" and "A_B", both "A_B" once cleaned, still get
  // different names.
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(handle)));
  return std::to_string(user_number < 0 ? 0 : user_number) + "-" + safe + "-" + hash;
}

std::string MakeCallerDir(const std::string& answer_dir, const std::string& name,
                          std::string* error) {
  if (!EnsureDir(answer_dir, error)) return {};
  const std::string path = answer_dir + "/" + name;
  if (!EnsureDir(path, error)) return {};
  return path;
}

}  // namespace host
