#pragma once
// The machine's file services on the real machine's disk, in the current
// directory: a new file is made with O_EXCL and O_NOFOLLOW (mode 0640), and
// a rename that must not replace uses renameat2's RENAME_NOREPLACE, or a link
// and an unlink where the file system refuses the flag (as NFS does).
#include <string>
#include <string_view>

#include "pc/files.h"

namespace host {

class DiskFiles : public pc::FileService {
 public:
  // How a file is moved to a name that must not exist yet.
  enum class NoReplaceWay {
    kRenameFlag,  // renameat2 with RENAME_NOREPLACE; falls back to a link by itself
    kLink,        // link, then unlink
  };
  explicit DiskFiles(NoReplaceWay way = NoReplaceWay::kRenameFlag) : way_(way) {}

  Opened Create(const std::string& name) override;
  Opened CreateNew(const std::string& name) override;
  int Write(int handle, std::string_view bytes) override;
  int Close(int handle) override;
  int Remove(const std::string& name) override;
  int Rename(const std::string& from, const std::string& to) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  int MoveAside(const std::string& from, const std::string& to) override;
  std::string TemporarySuffix() override;

 private:
  NoReplaceWay way_;
};

}  // namespace host
