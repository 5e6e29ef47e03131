// The machine's file services: the headless machine's files in memory and the
// real disk give the same answers to the same calls. (The door's are tested
// with its answer files, in door_answer_file_test.cpp.)
#include "pc/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/disk_files.h"
#include "support/form_scripts.h"
#include "support/memory_files.h"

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
  note("close A", files.Close(a.handle, true).error);
  contents("A.APP");
  a = files.Create("A.APP");
  note("create A again", a.error);
  note("write A", files.Write(a.handle, "second"));
  note("close A", files.Close(a.handle, true).error);
  contents("A.APP");
  auto b = files.Create("B.APP");
  note("create B", b.error);
  note("write B", files.Write(b.handle, "bee"));
  note("close B, its writing failed", files.Close(b.handle, false).error);
  contents("B.APP");
  note("create a file of no name", files.Create("").error);
  note("write to no file", files.Write(b.handle + 1000, "x"));
  note("close no file", files.Close(b.handle + 1000, true).error);
  return got;
}

// Both write a file in place, as the program's own rule has it: a second
// create empties the first, and a file whose writing failed keeps what
// reached it.
TEST(FileServices, MemoryAndDiskAnswerAlike) {
  qmtest::MemoryFiles memory;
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
  EXPECT_EQ(on_disk[7], "A.APP holds \"second\"");
  EXPECT_EQ(on_disk[11], "B.APP holds \"bee\"");
  EXPECT_EQ(on_disk[12], "create a file of no name -> " + std::to_string(ENOENT));
}

}  // namespace
