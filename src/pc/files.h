#pragma once
// The machine's file services, as the program keeps its answer files with
// them: DOS's create, write and close. Where a file goes and whether it may
// replace an earlier one is the service's to decide: the local front end
// writes it in place (host/disk_files), the door fills a temporary file in
// the caller's directory and gives it a name of its own at close
// (door/caller_files). Errors are errno values, 0 for none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

class FileService {
 public:
  struct Opened {
    int handle = -1;  // >= 0 when the file is open
    int error = 0;
  };
  struct Closed {
    int error = 0;
    // The name the file is kept under when it is not the one it was
    // created with (a numbered name beside an earlier file); else empty.
    std::string kept_as;
    // Why it was not kept, in words, where the error alone does not say.
    std::string reason;
    // Where an earlier file of the name was kept when this one replaced it
    // (QM_DIST.BAK); else empty.
    std::string replaced_kept_as;
  };

  virtual ~FileService() = default;
  // Opens a file for the answers of this name.
  virtual Opened Create(const std::string& name) = 0;
  // All of the bytes, or the error that stopped them.
  virtual int Write(int handle, std::string_view bytes) = 0;
  // Ends the file. keep is false when its writing failed, so that a service
  // that has not yet put it in its place throws it away instead.
  virtual Closed Close(int handle, bool keep) = 0;
};

// The temporary names a service that fills a file aside makes for it:
// NAME.<pid>.<16 hex digits>.tmp. One its writer left behind (a door killed
// mid-form) names the process that was writing it.
std::string TemporarySuffixFor(long pid, uint64_t random);
struct TemporaryName {
  std::string name;  // the file it was to become, QM_DIST.APP
  long pid = 0;      // the process that was writing it
};
std::optional<TemporaryName> ParseTemporaryName(std::string_view file_name);

}  // namespace pc
