#pragma once
// File services in memory, where the headless machine keeps its answer
// files unless a test asks for the disk: a file is written in place, as the
// local front end writes it.
#include <map>
#include <string>
#include <string_view>

#include "pc/files.h"

namespace qmtest {

class MemoryFiles : public pc::FileService {
 public:
  Opened Create(const std::string& name) override;
  int Write(int handle, std::string_view bytes) override;
  Closed Close(int handle, bool keep) override;

  // The bytes of a file, or null when there is none of that name.
  const std::string* Find(const std::string& name) const;
  const std::map<std::string, std::string>& All() const { return files_; }

 private:
  std::map<std::string, std::string> files_;
  std::map<int, std::string> open_;  // handle -> name
  int next_handle_ = 0;
};

}  // namespace qmtest
