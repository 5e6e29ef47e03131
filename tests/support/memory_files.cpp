/*
 * Keeps file contents in one map by name and open handles in another that leads to those names, so
 * two handles on one name append to the same bytes.
 */
#include "support/memory_files.h"

#include <cerrno>

namespace qmtest {

pc::FileService::Opened MemoryFiles::Create(const std::string& name) {
  if (name.empty()) return {-1, ENOENT};
  files_[name].clear();
  const int handle = next_handle_++;
  open_[handle] = name;
  return {handle, 0};
}

int MemoryFiles::Write(int handle, std::string_view bytes) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  files_[it->second].append(bytes);
  return 0;
}

pc::FileService::Closed MemoryFiles::Close(int handle, bool) {
  // The keep flag is ignored: the contents stay either way. Closing a handle twice gives EBADF.
  return {open_.erase(handle) == 1 ? 0 : EBADF, {}, {}, {}};
}

const std::string* MemoryFiles::Find(const std::string& name) const {
  const auto it = files_.find(name);
  return it != files_.end() ? &it->second : nullptr;
}

}  // namespace qmtest
