#pragma once
// Where a kit's files come from: a directory a group made, or files held in
// memory (the built-in kit, tests, the fuzzer). A kit names its files with
// names relative to the kit; none may lead out of it.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

inline constexpr std::string_view kSettingsFile = "kit.toml";
// Far more than any picture, logo or module a kit needs, and a bound on what
// a hostile kit can make a program read.
inline constexpr std::size_t kMaxFileBytes = 16 << 20;

struct FileRead {
  std::optional<std::string> bytes;
  std::string why;  // when there are none
};

class KitFiles {
 public:
  virtual ~KitFiles() = default;
  virtual FileRead Read(std::string_view name) const = 0;
  // The name as a user finds the file (the kit's directory in front of it).
  virtual std::string Where(std::string_view name) const = 0;
};

// Relative, of plain parts ("art/title.ans"), no part empty, "." or "..",
// no backslash and no control byte.
bool IsPlainName(std::string_view name);

class DirectoryKitFiles : public KitFiles {
 public:
  explicit DirectoryKitFiles(std::string dir) : dir_(std::move(dir)) {}
  // Only regular files are read (a FIFO or a device would never end), only
  // up to kMaxFileBytes, and never through a symbolic link (at the file's
  // name or at a directory on the way to it), which could lead out of the kit.
  FileRead Read(std::string_view name) const override;
  std::string Where(std::string_view name) const override;

 private:
  std::string dir_;
};

class MemoryKitFiles : public KitFiles {
 public:
  MemoryKitFiles() = default;
  explicit MemoryKitFiles(std::map<std::string, std::string, std::less<>> files)
      : files_(std::move(files)) {}
  void Put(std::string name, std::string bytes) { files_[std::move(name)] = std::move(bytes); }
  FileRead Read(std::string_view name) const override;
  std::string Where(std::string_view name) const override { return std::string(name); }
  const std::map<std::string, std::string, std::less<>>& All() const { return files_; }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

// Writes every file into `dir`, made if missing: a new or empty directory,
// since a kit a group has begun to edit is never written over. Returns why
// not, or nothing.
std::string WriteKitFiles(const MemoryKitFiles& files, const std::string& dir);

}  // namespace kit
