// Each caller's directory under the sysop's answers directory: a name no
// handle can turn into a path or share with another caller, made and entered
// without following a link a caller could have planted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "door/caller_dir.h"
#include "door/caller_files.h"

namespace {

// Every handle in the list is used with user number 0, so the number cannot keep two names apart
// and the part made from the handle has to. "a/b", "a_b" and "a.b" would collide if unwanted
// characters were simply replaced by an underscore, and the two long handles differ only in their
// 201st character.
TEST(DoorCallerDir, NamesAreSafeBoundedAndNeverShared) {
  const std::vector<std::string> handles = {"Countess",
                                            "a/b",
                                            "a_b",
                                            "a.b",
                                            "..",
                                            "../..",
                                            "/etc/passwd",
                                            "x\x01y",
                                            "x\ny",
                                            "\x1b[2J",
                                            std::string(200, 'z'),
                                            std::string(200, 'z') + "!",
                                            "",
                                            " ",
                                            "\xff\xfe",
                                            "."};
  std::set<std::string> names;
  for (const std::string& h : handles) {
    const std::string name = door::CallerDirName(0, h);
    EXPECT_EQ(name.find('/'), std::string::npos) << h;
    EXPECT_EQ(name.find(".."), std::string::npos) << h;
    // A name of "." would be the answers directory itself, shared by all callers.
    EXPECT_NE(name, ".");
    EXPECT_LE(name.size(), door::kCallerNameChars + 20) << h;
    // Bytes from 0x80 up fail whether char is signed or not: they are negative and fail the first
    // test, or too large and fail the second.
    for (char c : name) EXPECT_TRUE(c > 0x20 && c < 0x7f) << h;
    names.insert(name);
    EXPECT_EQ(name, door::CallerDirName(0, h)) << "the same caller comes back to the same place";
  }
  // The set drops duplicates, so equal sizes mean that no two handles got the same name.
  EXPECT_EQ(names.size(), handles.size());
  EXPECT_NE(door::CallerDirName(1, "Countess"), door::CallerDirName(2, "Countess"));
  // The name opens with the user number and the handle; the final dash shows that more follows,
  // which is left open here.
  EXPECT_EQ(door::CallerDirName(42, "Countess").rfind("42-Countess-", 0), 0u);
}

TEST(DoorCallerDir, MakesTheDirectoryAndRefusesAFileInTheWay) {
  const auto base =
      std::filesystem::temp_directory_path() / ("qmdoor_dir_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(base);
  std::string error;
  // The base was just removed, so this call has to make both the answers directory and the
  // caller's directory in it.
  const std::string dir = door::MakeCallerDir(base.string(), "7-x-0", &error);
  ASSERT_FALSE(dir.empty()) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(door::MakeCallerDir(base.string(), "7-x-0", &error), dir) << "exists already";
  {
    std::FILE* f = std::fopen((base / "file").c_str(), "w");
    std::fclose(f);
  }
  // Failure is reported as an empty path, here because a regular file already has the name.
  EXPECT_TRUE(door::MakeCallerDir(base.string(), "file", &error).empty());
  // The sysop's answers directory may be a link to one; a caller's may not.
  const auto linked = base.string() + "-link";
  std::filesystem::create_directory_symlink(base, linked);
  EXPECT_EQ(door::MakeCallerDir(linked, "7-x-0", &error), linked + "/7-x-0") << error;
  // The link leads to a perfectly good directory, so the two refusals below can only come from its
  // being a link. Making the directory and opening it are checked separately, as each must hold on
  // its own.
  std::filesystem::create_directory_symlink(base / "7-x-0", base / "8-y-0");
  EXPECT_TRUE(door::MakeCallerDir(base.string(), "8-y-0", &error).empty());
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_EQ(door::CallerFiles::Open((base / "8-y-0").string(), &error), nullptr)
      << "never through a link";
  // The link stands beside the base, not inside it, so remove_all on the base would leave it
  // behind.
  std::filesystem::remove(linked);
  std::filesystem::remove_all(base);
}

// An anonymous call's directory: its name sorts in the order of the calls
// (also across a second, a day and a year, and with the microseconds
// zero-padded), and it is always new, never one that is there already.
TEST(DoorCallerDir, AnonymousCallsEachGetANewDirectoryInTheOrderOfTheCalls) {
  struct Call {
    time_t seconds;
    long micros, pid;
  };
  // The process numbers fall from 99999 to 1 across the new year, so the order has to come from
  // the time. The 7 and 70 microsecond calls need the padding: 000007 sorts before 000070, while a
  // bare "70Z" would sort before "7Z".
  const Call calls[] = {{1798761599, 999'999, 99999},  // 2026-12-31 23:59:59.999999
                        {1798761600, 0, 1},            // the next year begins
                        {1798761600, 7, 2},
                        {1798761600, 70, 2},
                        {1798761601, 5, 300}};
  std::vector<std::string> names;
  for (const Call& c : calls) {
    // The time is passed in seconds and nanoseconds, hence the factor: 7 microseconds become 7000
    // ns.
    names.push_back(door::AnonymousCallDirName({c.seconds, c.micros * 1000}, c.pid));
  }
  EXPECT_EQ(names[0], "anonymous-20261231T235959.999999Z-99999");
  EXPECT_EQ(names[1], "anonymous-20270101T000000.000000Z-1");
  // Comparing neighbours is enough, since string order is transitive.
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(names[i - 1], names[i]) << names[i];

  const auto base = std::filesystem::temp_directory_path() /
                    ("qmdoor_anonymous_test_" + std::to_string(getpid())) / "answers";
  std::filesystem::remove_all(base.parent_path());
  // Only the parent is made; "answers" is left for the first MakeNewCallerDir call to create.
  std::filesystem::create_directory(base.parent_path());
  std::string error;
  const std::string first = door::MakeNewCallerDir(base.string(), names[0], &error);
  ASSERT_EQ(first, (base / names[0]).string()) << error;
  // Unlike MakeCallerDir, which returns an existing directory for the same name, this one counts
  // up from -2 until a name is free.
  const std::string second = door::MakeNewCallerDir(base.string(), names[0], &error);
  EXPECT_EQ(second, first + "-2") << "the same name again: a directory of its own";
  EXPECT_EQ(door::MakeNewCallerDir(base.string(), names[0], &error), first + "-3");
  std::filesystem::create_directory_symlink(base, base / (names[1]));
  EXPECT_EQ(door::MakeNewCallerDir(base.string(), names[1], &error),
            (base / names[1]).string() + "-2")
      << "a link in the way is passed over, never entered";
  std::filesystem::remove_all(base.parent_path());
}

}  // namespace
