#include "pc/files.h"

#include <cerrno>

namespace pc {

FileService::Opened MemoryFiles::Open(const std::string& name) {
  const int handle = next_handle_++;
  open_[handle] = name;
  return {handle, 0};
}

FileService::Opened MemoryFiles::Create(const std::string& name) {
  if (name.empty()) return {-1, ENOENT};
  files_[name].clear();
  return Open(name);
}

FileService::Opened MemoryFiles::CreateNew(const std::string& name) {
  if (name.empty()) return {-1, ENOENT};
  if (files_.count(name) != 0) return {-1, EEXIST};
  files_[name];
  return Open(name);
}

int MemoryFiles::Write(int handle, std::string_view bytes) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  // A file removed or renamed while open keeps its bytes under no name.
  const auto file = files_.find(it->second);
  if (file != files_.end()) file->second.append(bytes);
  return 0;
}

int MemoryFiles::Close(int handle) {
  return open_.erase(handle) == 1 ? 0 : EBADF;
}

int MemoryFiles::Remove(const std::string& name) {
  return files_.erase(name) == 1 ? 0 : ENOENT;
}

int MemoryFiles::Rename(const std::string& from, const std::string& to) {
  const auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  if (from == to) return 0;
  files_[to] = std::move(it->second);
  files_.erase(from);
  for (auto& [handle, name] : open_) {
    if (name == from) name = to;
  }
  return 0;
}

int MemoryFiles::RenameNoReplace(const std::string& from, const std::string& to) {
  if (files_.count(from) == 0) return ENOENT;
  if (files_.count(to) != 0) return EEXIST;
  return Rename(from, to);
}

int MemoryFiles::MoveAside(const std::string& from, const std::string& to) {
  return Rename(from, to);
}

std::string MemoryFiles::TemporarySuffix() {
  std::string suffix(".");
  suffix += std::to_string(++temporaries_);
  suffix += ".tmp";
  return suffix;
}

const std::string* MemoryFiles::Find(const std::string& name) const {
  const auto it = files_.find(name);
  return it != files_.end() ? &it->second : nullptr;
}

}  // namespace pc
