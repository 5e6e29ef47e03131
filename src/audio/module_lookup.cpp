/*
 * Turns a module name into a path to open. The executable's own path yields an ordered list of
 * directories, and the lookup tries the name as given before walking that list. Existence is all
 * that is tested, so a directory of that name also ends the search.
 */
#include "audio/module_lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#ifndef QM_DATA_DIR
#error "QM_DATA_DIR: the installed data directory, set by the build"
#endif
#ifndef QM_DATA_DIR_FROM_BIN
#error "QM_DATA_DIR_FROM_BIN: the data directory relative to the binary directory, set by the build"
#endif

namespace audio {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> ModuleDirsFor(const std::string& executable_path) {
  std::vector<std::string> dirs;
  const std::size_t slash = executable_path.rfind('/');
  if (slash != std::string::npos) {
    // For an executable directly under the root, such as "/qm", the slash itself is kept; cutting
    // at 0 would leave an empty directory.
    const std::string exe_dir = executable_path.substr(0, slash == 0 ? 1 : slash);
    dirs.push_back(exe_dir + "/" + QM_DATA_DIR_FROM_BIN);
    dirs.push_back(exe_dir);
  }
  dirs.push_back(QM_DATA_DIR);
  return dirs;
}

std::vector<std::string> InstalledModuleDirs() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. On
  // failure the empty path leaves only QM_DATA_DIR in the list.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return ModuleDirsFor(n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string());
}

std::string LocateModule(const std::string& name, const std::vector<std::string>& dirs) {
  if (name.find('/') != std::string::npos || Exists(name)) return name;
  for (const std::string& dir : dirs) {
    const std::string candidate = dir + "/" + name;
    if (Exists(candidate)) return candidate;
  }
  return name;
}

}  // namespace audio
