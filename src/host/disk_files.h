#pragma once
// The machine's file services on the real machine's disk, in the current
// directory, as the program's own rule has it: a form's file is written in
// place, replacing an earlier one of its name.
#include <string>
#include <string_view>

#include "pc/files.h"

namespace host {

class DiskFiles : public pc::FileService {
 public:
  Opened Create(const std::string& name) override;
  int Write(int handle, std::string_view bytes) override;
  Closed Close(int handle, bool keep) override;
};

// Every byte to the descriptor, through short writes and interruptions; the
// error that stopped it, or 0. (0 bytes taken counts as a full disk.)
int WriteAll(int fd, std::string_view bytes);

}  // namespace host
