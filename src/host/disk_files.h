#pragma once
// The machine's file services on the real machine's disk, in the current
// directory, as the program's own rule has it: a form's file is written in
// place, replacing an earlier one of its name. Its name reaches the disk as
// it is made and its bytes as it is closed, so that a crash of the machine
// after the answers were saved cannot leave it empty. Asked to, it keeps
// the earlier file under the backup name instead of emptying it (QM_DIST.APP
// -> QM_DIST.BAK, over an older backup), so that a form opened again by a
// stray key costs no finished application; only a plain file is moved, a
// link or a directory at the name stays where it stands.
#include <map>
#include <string>
#include <string_view>

#include "pc/files.h"

namespace host {

class DiskFiles : public pc::FileService {
 public:
  enum class Earlier { kReplaced, kKept };
  explicit DiskFiles(Earlier earlier = Earlier::kReplaced) : earlier_(earlier) {}
  // Leaves out the syncs that make a file durable (for measuring their cost).
  void SetDurable(bool durable) { durable_ = durable; }
  // Off, a symbolic link at a file's name is not written through: the create
  // fails (ELOOP) and the link and what it points at stay as they are. For a
  // run whose file names come from outside (a kit), which could have left a
  // link of that name in the directory to send the answers elsewhere.
  void SetFollowLinks(bool follow) { follow_links_ = follow; }

  Opened Create(const std::string& name) override;
  int Write(int handle, std::string_view bytes) override;
  Closed Close(int handle, bool keep) override;

 private:
  Earlier earlier_;
  std::map<int, std::string> kept_;  // handle -> where the file it replaced was kept
  bool durable_ = true;
  bool follow_links_ = true;
};

// Where an earlier file of that name is kept: NAME.APP -> NAME.BAK.
std::string BackupName(const std::string& name);

// Every byte to the descriptor, through short writes and interruptions; the
// error that stopped it, or 0. (0 bytes taken counts as a full disk.)
int WriteAll(int fd, std::string_view bytes);
// What was written to the descriptor (a file's bytes, a directory's names)
// to the disk; the error, or 0. A file system that cannot sync counts as done.
int SyncData(int fd);

}  // namespace host
