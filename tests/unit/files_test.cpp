// The machine's file services: the headless machine's files in memory and the
// real disk give the same answers to the same calls.
#include "pc/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/disk_files.h"
#include "support/form_scripts.h"

namespace {

using Reader = std::function<std::optional<std::string>(const std::string&)>;

// Runs the same calls on a file service and notes every result and what the
// files hold afterwards.
std::vector<std::string> Exercise(pc::FileService& files, const Reader& read) {
  std::vector<std::string> got;
  auto note = [&got](const std::string& what, int error) {
    got.push_back(what + " -> " + std::to_string(error));
  };
  auto contents = [&](const std::string& name) {
    const auto bytes = read(name);
    got.push_back(name + (bytes ? " holds \"" + *bytes + "\"" : " is not there"));
  };
  auto a = files.Create("A.APP");
  note("create A", a.error);
  note("write A", files.Write(a.handle, "first"));
  note("close A", files.Close(a.handle));
  contents("A.APP");
  a = files.Create("A.APP");
  note("create A again", a.error);
  note("write A", files.Write(a.handle, "second"));
  note("close A", files.Close(a.handle));
  contents("A.APP");
  note("create new A", files.CreateNew("A.APP").error);
  auto b = files.CreateNew("B.APP");
  note("create new B", b.error);
  note("write B", files.Write(b.handle, "bee"));
  note("close B", files.Close(b.handle));
  note("rename A to B without replacing", files.RenameNoReplace("A.APP", "B.APP"));
  contents("A.APP");
  contents("B.APP");
  note("rename A to C without replacing", files.RenameNoReplace("A.APP", "C.APP"));
  contents("A.APP");
  contents("C.APP");
  note("rename C over B", files.Rename("C.APP", "B.APP"));
  contents("B.APP");
  contents("C.APP");
  note("rename a missing file", files.Rename("X.APP", "Y.APP"));
  note("remove B", files.Remove("B.APP"));
  note("remove B again", files.Remove("B.APP"));
  contents("B.APP");
  note("write to no file", files.Write(b.handle + 1000, "x"));
  note("close no file", files.Close(b.handle + 1000));
  return got;
}

TEST(FileServices, MemoryAndDiskAnswerAlike) {
  pc::MemoryFiles memory;
  const auto in_memory = Exercise(memory, [&memory](const std::string& name) {
    const std::string* bytes = memory.Find(name);
    return bytes != nullptr ? std::optional<std::string>(*bytes) : std::nullopt;
  });
  qmtest::ScopedTempDir dir;
  host::DiskFiles disk;
  const auto on_disk = Exercise(disk, [](const std::string& name) {
    return std::filesystem::exists(name) ? std::optional<std::string>(qmtest::ReadFileBytes(name))
                                         : std::nullopt;
  });
  EXPECT_EQ(in_memory, on_disk);
  EXPECT_EQ(on_disk[4], "create A again -> 0");
  EXPECT_EQ(on_disk[8], "create new A -> " + std::to_string(EEXIST));
  EXPECT_EQ(on_disk[12], "rename A to B without replacing -> " + std::to_string(EEXIST));
}

TEST(FileServices, TemporaryNamesAreNeverTheSame) {
  pc::MemoryFiles memory;
  host::DiskFiles disk;
  for (pc::FileService* files :
       {static_cast<pc::FileService*>(&memory), static_cast<pc::FileService*>(&disk)}) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
      const std::string suffix = files->TemporarySuffix();
      EXPECT_TRUE(suffix.starts_with(".") && suffix.ends_with(".tmp")) << suffix;
      EXPECT_TRUE(seen.insert(suffix).second) << suffix;
    }
  }
}

}  // namespace
