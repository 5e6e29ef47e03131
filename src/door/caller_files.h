#pragma once
// The door's file services: the answer files of one caller, kept in the
// caller's directory, which the service holds open and reaches every file
// through, so that nothing put in its place since it was opened is followed.
// A form's file is filled under a temporary name nobody can guess (made new,
// never through a link, mode 0640 unless set) and given its name at close; it never
// replaces a file: it takes the first free name of NAME.APP, NAME-2.APP,
// NAME-3.APP, ..., atomically, so that two nodes at once never take the same
// one. A file whose writing failed, or that gets no name (past
// kMaxNumberedNames), is removed and replaces nothing. Its bytes reach the
// disk before it is named and its name right after, so a crash of the
// machine once it is named cannot leave it empty or missing.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/files.h"

namespace door {

class CallerFiles : public pc::FileService {
 public:
  // How a file is moved to a name that must not exist yet.
  enum class NoReplaceWay {
    kRenameFlag,  // renameat2 with RENAME_NOREPLACE; falls back to a link by itself
    kLink,        // link, then unlink (for file systems that refuse the flag, such as NFS)
  };

  // The directory, opened without following a link at its last component;
  // null with a reason in *error when it cannot be.
  static std::unique_ptr<CallerFiles> Open(const std::string& dir, std::string* error,
                                           NoReplaceWay way = NoReplaceWay::kRenameFlag);
  // Leaves out the syncs that make a file durable (for measuring their cost).
  void SetDurable(bool durable) { durable_ = durable; }
  // The current directory.
  CallerFiles();
  ~CallerFiles() override;
  CallerFiles(const CallerFiles&) = delete;
  CallerFiles& operator=(const CallerFiles&) = delete;

  // The directory's descriptor, for other files the door keeps there.
  int dir_fd() const { return dir_fd_; }
  // The mode a form's file is made with, less the umask.
  void SetNewFileMode(unsigned mode) { new_file_mode_ = mode; }

  Opened Create(const std::string& name) override;
  int Write(int handle, std::string_view bytes) override;
  Closed Close(int handle, bool keep) override;

  // An answer file a door left unfinished here: killed mid-form (SIGKILL, a
  // power cut), it never gave its temporary file a name.
  struct Leftover {
    std::string temporary;  // QM_DIST.APP.<pid>.<random>.tmp
    std::string name;       // QM_DIST.APP
    long pid = 0;           // the door that wrote it, gone now
    std::string kept_as;    // the name it has now; empty when it could not get one
    int error = 0;          // why not
  };
  // Gives every leftover whose writer is no longer running the next free
  // name, as its own answers would have been, its bytes synced before and
  // the directory after; what became of each.
  std::vector<Leftover> KeepLeftovers();

 private:
  CallerFiles(int dir_fd, NoReplaceWay way) : dir_fd_(dir_fd), way_(way) {}
  // Moves the file to the first free numbered name; the name taken, or empty
  // with *error set.
  std::string PlaceWithoutReplacing(const std::string& from, const std::string& name, int* error);
  int RenameNoReplace(const std::string& from, const std::string& to);

  struct Filling {
    std::string name;       // what the form called it
    std::string temporary;  // where its bytes go until Close
  };
  int dir_fd_;
  NoReplaceWay way_;
  unsigned new_file_mode_ = 0640;
  bool durable_ = true;
  std::map<int, Filling> open_;  // by descriptor
};

// The most numbered names a file may take: NAME.APP up to NAME-99999.APP.
constexpr int kMaxNumberedNames = 99'999;
// The n-th name for a file: NAME.APP, then NAME-2.APP, NAME-3.APP, ...
std::string NumberedName(const std::string& name, int n);
// What to put after a name to make a temporary one nobody can guess:
// ".<pid>.<16 random hex digits>.tmp".
std::string TemporarySuffix();

}  // namespace door
