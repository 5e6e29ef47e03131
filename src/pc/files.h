#pragma once
// The machine's file services, as the program keeps its answer files with
// them: DOS's create, write and close, and what a front end's way of keeping
// the files asks for besides (a create that must make a new file, removing,
// and renaming with or without replacing). The real machine's are on its
// disk (host/disk_files); the headless machine keeps its files in memory
// unless told otherwise. Errors are errno values, 0 for none.
#include <map>
#include <string>
#include <string_view>

namespace pc {

class FileService {
 public:
  struct Opened {
    int handle = -1;  // >= 0 when the file is open
    int error = 0;
  };

  virtual ~FileService() = default;
  // Creates the file, or empties one that is there.
  virtual Opened Create(const std::string& name) = 0;
  // Creates a file that is not there yet; whatever stands at the name (a
  // file, a link) makes it fail with EEXIST, and nothing is followed.
  virtual Opened CreateNew(const std::string& name) = 0;
  // All of the bytes, or the error that stopped them.
  virtual int Write(int handle, std::string_view bytes) = 0;
  virtual int Close(int handle) = 0;
  virtual int Remove(const std::string& name) = 0;
  // Replaces whatever file has the new name.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Fails with EEXIST when the new name is taken; atomic, so that two
  // writers at once never take the same name.
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Renames a plain file out of the way, replacing what has the new name;
  // ENOENT when no plain file has the old name (nothing, a link, a directory).
  virtual int MoveAside(const std::string& from, const std::string& to) = 0;
  // What to put after a name to make a temporary one nobody can guess.
  virtual std::string TemporarySuffix() = 0;
};

class MemoryFiles : public FileService {
 public:
  Opened Create(const std::string& name) override;
  Opened CreateNew(const std::string& name) override;
  int Write(int handle, std::string_view bytes) override;
  int Close(int handle) override;
  int Remove(const std::string& name) override;
  int Rename(const std::string& from, const std::string& to) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  int MoveAside(const std::string& from, const std::string& to) override;
  std::string TemporarySuffix() override;

  // The bytes of a file, or null when there is none of that name.
  const std::string* Find(const std::string& name) const;
  const std::map<std::string, std::string>& All() const { return files_; }

 private:
  Opened Open(const std::string& name);

  std::map<std::string, std::string> files_;
  std::map<int, std::string> open_;  // handle -> name
  int next_handle_ = 0;
  int temporaries_ = 0;
};

}  // namespace pc
