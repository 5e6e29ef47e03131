// The machine's file services: the headless machine's files in memory and the
// real disk give the same answers to the same calls. (The door's are tested
// with its answer files, in door_answer_file_test.cpp.)
#include "pc/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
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

// Told not to follow links (a kit's run), the disk writes no answer through
// a link at the file's name, to a file or to nowhere yet, with or without
// the earlier file kept: the create fails, the link and its target stay.
// Told nothing, it writes through, as it always has.
TEST(FileServices, ALinkAtTheNameIsNotWrittenThroughWhenToldSo) {
  namespace fs = std::filesystem;
  for (const auto earlier : {host::DiskFiles::Earlier::kReplaced, host::DiskFiles::Earlier::kKept}) {
    for (const bool target_exists : {true, false}) {
      qmtest::ScopedTempDir dir;
      fs::create_directory("outside");
      if (target_exists) std::ofstream("outside/.profile") << "mine";
      fs::create_symlink("outside/.profile", "A.APP");
      host::DiskFiles disk(earlier);
      disk.SetFollowLinks(false);
      const auto opened = disk.Create("A.APP");
      EXPECT_EQ(opened.error, ELOOP) << target_exists;
      if (opened.handle >= 0) disk.Close(opened.handle, true);
      EXPECT_TRUE(fs::is_symlink("A.APP"));
      EXPECT_EQ(fs::exists("outside/.profile"), target_exists);
      if (target_exists) {
        EXPECT_EQ(qmtest::ReadFileBytes("outside/.profile"), "mine");
      }
      EXPECT_FALSE(fs::exists("A.BAK"));
    }
  }
  qmtest::ScopedTempDir dir;
  std::ofstream("target") << "old";
  std::filesystem::create_symlink("target", "A.APP");
  host::DiskFiles disk;
  const auto opened = disk.Create("A.APP");
  ASSERT_EQ(opened.error, 0);
  disk.Write(opened.handle, "new");
  disk.Close(opened.handle, true);
  EXPECT_EQ(qmtest::ReadFileBytes("target"), "new");
}

}  // namespace
