// Each caller's directory under the sysop's answers directory: a name no
// handle can turn into a path or share with another caller, made and entered
// without following a link a caller could have planted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "door/caller_dir.h"
#include "door/caller_files.h"

namespace {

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
    EXPECT_NE(name, ".");
    EXPECT_LE(name.size(), door::kCallerNameChars + 20) << h;
    for (char c : name) EXPECT_TRUE(c > 0x20 && c < 0x7f) << h;
    names.insert(name);
    EXPECT_EQ(name, door::CallerDirName(0, h)) << "the same caller comes back to the same place";
  }
  EXPECT_EQ(names.size(), handles.size());
  EXPECT_NE(door::CallerDirName(1, "Countess"), door::CallerDirName(2, "Countess"));
  EXPECT_EQ(door::CallerDirName(42, "Countess").rfind("42-Countess-", 0), 0u);
}

TEST(DoorCallerDir, MakesTheDirectoryAndRefusesAFileInTheWay) {
  const auto base =
      std::filesystem::temp_directory_path() / ("qmdoor_dir_test_" + std::to_string(getpid()));
  std::filesystem::remove_all(base);
  std::string error;
  const std::string dir = door::MakeCallerDir(base.string(), "7-x-0", &error);
  ASSERT_FALSE(dir.empty()) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(door::MakeCallerDir(base.string(), "7-x-0", &error), dir) << "exists already";
  {
    std::FILE* f = std::fopen((base / "file").c_str(), "w");
    std::fclose(f);
  }
  EXPECT_TRUE(door::MakeCallerDir(base.string(), "file", &error).empty());
  // The sysop's answers directory may be a link to one; a caller's may not.
  const auto linked = base.string() + "-link";
  std::filesystem::create_directory_symlink(base, linked);
  EXPECT_EQ(door::MakeCallerDir(linked, "7-x-0", &error), linked + "/7-x-0") << error;
  std::filesystem::create_directory_symlink(base / "7-x-0", base / "8-y-0");
  EXPECT_TRUE(door::MakeCallerDir(base.string(), "8-y-0", &error).empty());
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
  EXPECT_EQ(door::CallerFiles::Open((base / "8-y-0").string(), &error), nullptr)
      << "never through a link";
  std::filesystem::remove(linked);
  std::filesystem::remove_all(base);
}

}  // namespace
